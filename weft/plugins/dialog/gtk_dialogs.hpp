#pragma once
// The GTK dialogs that the dialog plug-in shows, modal over the calling window. Main thread only;
// each calls `done` once, from the event loop, when the user closes it.
#include <functional>
#include <string>
#include <vector>

#include "dialog/dialog_options.hpp"

typedef struct _GtkWindow GtkWindow;

namespace weft::plugins::dialog {

void show_message(GtkWindow* parent, const MessageOptions& options, std::move_only_function<void(ButtonRole)> done);

enum class FileAction { OpenFiles, OpenFolders, Save };

// `done` gets the chosen absolute paths, none when the user cancelled.
void show_file_chooser(GtkWindow* parent, FileAction action, const FileDialogOptions& options,
                       std::move_only_function<void(std::vector<std::string>)> done);

}  // namespace weft::plugins::dialog
