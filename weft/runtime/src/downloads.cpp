// Downloads, as a browser does them for our own pages: the user chooses where each one goes in the
// save dialog; nothing is ever written without that choice, and never over a file without asking.
// A download that another origin asks for (a remote frame's attachment or Blob link) writes nothing.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "app_impl.hpp"
#include "weft/download_source.hpp"
#include "weft/test_seams.hpp"

namespace weft {

namespace {

void on_save_chosen(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  char* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (uri != nullptr) {
    // The dialog has asked before replacing a file: the user's answer stands.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(dialog);
  g_object_unref(download);
}

// The folder the save dialog opens in: the user's download folder, else the home folder.
std::optional<std::string> first_folder(const BaseDirs& dirs) {
  const Result<std::string>& download = dirs.resolve(BaseDirectory::Download);
  if (download && g_file_test(download->c_str(), G_FILE_TEST_IS_DIR)) return *download;
  const Result<std::string>& home = dirs.resolve(BaseDirectory::Home);
  if (home) return *home;
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested_name, gpointer data) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (auto folder = first_folder(*static_cast<const BaseDirs*>(data))) {
    gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  }
  gtk_file_chooser_set_current_name(chooser, suggested_name);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_chosen), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;  // the destination follows once the user has answered
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer dirs) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (uri == nullptr || !is_own_download(uri)) {
    test_seams::trace(std::string("download refused: ") + (uri != nullptr ? uri : ""));
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), dirs);
}

}  // namespace

void guard_downloads(WebKitWebContext* context, const BaseDirs& dirs) {
  // The application outlives its web context, and so its folders do.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), const_cast<BaseDirs*>(&dirs));
}

}  // namespace weft
