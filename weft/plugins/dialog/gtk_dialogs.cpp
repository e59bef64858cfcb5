#include "dialog/gtk_dialogs.hpp"

#include <gtk/gtk.h>

namespace weft::plugins::dialog {

namespace {

GtkResponseType response_of(ButtonRole role) {
  switch (role) {
    case ButtonRole::Ok:
      return GTK_RESPONSE_OK;
    case ButtonRole::Cancel:
      return GTK_RESPONSE_CANCEL;
    case ButtonRole::Yes:
      return GTK_RESPONSE_YES;
    case ButtonRole::No:
      return GTK_RESPONSE_NO;
  }
  return GTK_RESPONSE_OK;
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info:
      return GTK_MESSAGE_INFO;
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

struct PendingMessage {
  std::vector<Button> buttons;
  ButtonRole dismissed;
  std::move_only_function<void(ButtonRole)> done;
};

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingMessage*>(data);
  ButtonRole answer = pending->dismissed;
  for (const Button& button : pending->buttons)
    if (response == response_of(button.role)) answer = button.role;
  auto done = std::move(pending->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `pending` with the signal's closure
  done(answer);
}

struct PendingChoice {
  std::move_only_function<void(std::vector<std::string>)> done;
};

void on_chooser_response(GtkNativeDialog* native, int response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* name = names; name != nullptr; name = name->next) {
      chosen.emplace_back(static_cast<char*>(name->data));
      g_free(name->data);
    }
    g_slist_free(names);
  }
  auto done = std::move(pending->done);
  g_object_unref(native);  // frees `pending` with the signal's closure
  done(std::move(chosen));
}

void start_at(GtkFileChooser* chooser, FileAction action, const std::string& path) {
  const bool is_folder = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
  if (is_folder) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (action != FileAction::Save) {
    if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  char* folder = g_path_get_dirname(path.c_str());
  char* name = g_path_get_basename(path.c_str());
  if (g_path_is_absolute(path.c_str()) && g_file_test(folder, G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, folder);
  gtk_file_chooser_set_current_name(chooser, name);
  g_free(folder);
  g_free(name);
}

}  // namespace

void show_message(GtkWindow* parent, const MessageOptions& options, std::move_only_function<void(ButtonRole)> done) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  for (const Button& button : options.buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), response_of(button.role));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), response_of(options.buttons.back().role));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_message_response),
      new PendingMessage{options.buttons, options.dismissed, std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<PendingMessage*>(data); }, GConnectFlags{});
  gtk_widget_show_all(dialog);
}

void show_file_chooser(GtkWindow* parent, FileAction action, const FileDialogOptions& options,
                       std::move_only_function<void(std::vector<std::string>)> done) {
  const GtkFileChooserAction mode = action == FileAction::Save          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                    : action == FileAction::OpenFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                        : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, mode, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, action != FileAction::Save && options.multiple);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const FileFilter& wanted : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& pattern : wanted.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (options.default_path) start_at(chooser, action, *options.default_path);
  g_signal_connect_data(
      native, "response", G_CALLBACK(on_chooser_response), new PendingChoice{std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<PendingChoice*>(data); }, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace weft::plugins::dialog
