#pragma once
// What a page asks of a dialog, read from the command's arguments. No GTK here.
#include <optional>
#include <string>
#include <vector>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::plugins::dialog {

enum class MessageKind { Info, Warning, Error };

// The answer of a message dialog is the role of the button that closed it.
enum class ButtonRole { Ok, Cancel, Yes, No };
const char* role_name(ButtonRole role);

struct Button {
  ButtonRole role;
  std::string label;
};

struct MessageOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::Info;
  // Negative button first, the affirmative one last (the desktop's usual order).
  std::vector<Button> buttons;
  // What closing the dialog without a button (Escape, the window's close) answers.
  ButtonRole dismissed = ButtonRole::Ok;

  // {message, title?, kind?: "info"|"warning"|"error", buttons?: "ok"|"ok-cancel"|"yes-no"
  //  or an object {ok, cancel} / {yes, no} of labels}; okLabel / cancelLabel set the labels
  // of the ok-cancel and ok buttons too.
  static Result<MessageOptions> from_json(const Json& args);
};

struct FileFilter {
  std::string name;
  // Shell patterns for the chooser ("*.[pP][nN][gG]"): extensions match whatever their case.
  std::vector<std::string> patterns;
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool directory = false;  // open: choose folders instead of files
  bool multiple = false;   // open: several at once
  bool can_create_directories = true;

  // {title?, defaultPath?, filters?: [{name, extensions: ["png", ...]}], directory?, multiple?,
  //  canCreateDirectories?}
  static Result<FileDialogOptions> from_json(const Json& args);
};

// "png" -> "*.[pP][nN][gG]"; "*" -> "*". Fails for an empty extension or one with "/", "*",
// "?", "[" or "]" in it (the pattern would mean something else).
Result<std::string> extension_pattern(std::string_view extension);

}  // namespace weft::plugins::dialog
