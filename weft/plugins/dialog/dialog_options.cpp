#include "dialog/dialog_options.hpp"

#include "call_args.hpp"

namespace weft::plugins::dialog {

namespace {

// Button labels go to GTK, which reads "_" as the mark of a mnemonic; a label shows as written.
std::string literal_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

Result<std::string> label_of(const Json& labels, const char* key, const char* fallback) {
  if (!labels.contains(key) || labels[key].is_null()) return std::string(fallback);
  auto label = arg<std::string>(labels, key, "");
  if (!label) return label;
  if (label->empty()) return fail(std::string("the ") + key + " button needs a label");
  return literal_label(*label);
}

}  // namespace

const char* role_name(ButtonRole role) {
  switch (role) {
    case ButtonRole::Ok:
      return "ok";
    case ButtonRole::Cancel:
      return "cancel";
    case ButtonRole::Yes:
      return "yes";
    case ButtonRole::No:
      return "no";
  }
  return "ok";
}

Result<MessageOptions> MessageOptions::from_json(const Json& args) {
  MessageOptions out;
  auto message = arg<std::string>(args, "message", "");
  if (!message) return std::unexpected(message.error());
  out.message = std::move(*message);
  auto title = arg<std::string>(args, "title", "");
  if (!title) return std::unexpected(title.error());
  out.title = std::move(*title);

  auto kind = arg<std::string>(args, "kind", "info");
  if (!kind) return std::unexpected(kind.error());
  if (*kind == "info")
    out.kind = MessageKind::Info;
  else if (*kind == "warning")
    out.kind = MessageKind::Warning;
  else if (*kind == "error")
    out.kind = MessageKind::Error;
  else
    return fail("kind must be info, warning or error");

  // The buttons: a word, or an object of labels whose keys say which buttons there are.
  Json labels = Json::object();
  std::string set = "ok";
  if (auto buttons = args.find("buttons"); buttons != args.end() && !buttons->is_null()) {
    if (buttons->is_string())
      set = buttons->get<std::string>();
    else if (buttons->is_object()) {
      labels = *buttons;
      set = labels.contains("yes") || labels.contains("no") ? "yes-no" : labels.contains("cancel") ? "ok-cancel" : "ok";
    } else {
      return fail("buttons must be ok, ok-cancel, yes-no or an object of labels");
    }
  }
  for (const char* key : {"okLabel", "cancelLabel"}) {
    const char* role = key[0] == 'o' ? "ok" : "cancel";
    if (args.contains(key) && !labels.contains(role)) labels[role] = args[key];
  }

  auto add = [&](ButtonRole role, const char* fallback) -> Result<void> {
    auto label = label_of(labels, role_name(role), fallback);
    if (!label) return std::unexpected(label.error());
    out.buttons.push_back({role, std::move(*label)});
    return {};
  };
  Result<void> added;
  if (set == "ok") {
    added = add(ButtonRole::Ok, "_OK");
    out.dismissed = ButtonRole::Ok;
  } else if (set == "ok-cancel") {
    if (added = add(ButtonRole::Cancel, "_Cancel"); added) added = add(ButtonRole::Ok, "_OK");
    out.dismissed = ButtonRole::Cancel;
  } else if (set == "yes-no") {
    if (added = add(ButtonRole::No, "_No"); added) added = add(ButtonRole::Yes, "_Yes");
    out.dismissed = ButtonRole::No;
  } else {
    return fail("buttons must be ok, ok-cancel, yes-no or an object of labels");
  }
  if (!added) return std::unexpected(added.error());
  return out;
}

Result<std::string> extension_pattern(std::string_view extension) {
  if (extension == "*") return std::string("*");
  if (extension.empty()) return fail("a filter has an empty extension");
  std::string pattern = "*.";
  for (char c : extension) {
    if (c == '/' || c == '*' || c == '?' || c == '[' || c == ']')
      return fail("a filter extension must not contain /, *, ?, [ or ]: " + std::string(extension));
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (lower == upper)
      pattern += c;
    else
      pattern += std::string("[") + lower + upper + "]";
  }
  return pattern;
}

Result<FileDialogOptions> FileDialogOptions::from_json(const Json& args) {
  FileDialogOptions out;
  auto title = arg<std::string>(args, "title", "");
  if (!title) return std::unexpected(title.error());
  out.title = std::move(*title);
  auto default_path = arg<std::string>(args, "defaultPath", "");
  if (!default_path) return std::unexpected(default_path.error());
  if (!default_path->empty()) out.default_path = std::move(*default_path);
  for (auto [key, into] : {std::pair{"directory", &out.directory}, std::pair{"multiple", &out.multiple},
                           std::pair{"canCreateDirectories", &out.can_create_directories}}) {
    auto value = arg(args, key, *into);
    if (!value) return std::unexpected(value.error());
    *into = *value;
  }
  auto filters = args.find("filters");
  if (filters == args.end() || filters->is_null()) return out;
  if (!filters->is_array()) return fail("filters must be a list of {name, extensions}");
  for (const Json& filter : *filters) {
    if (!filter.is_object()) return fail("filters must be a list of {name, extensions}");
    auto name = arg<std::string>(filter, "name", "");
    if (!name) return std::unexpected(name.error());
    FileFilter added{std::move(*name), {}};
    auto extensions = filter.find("extensions");
    if (extensions == filter.end() || !extensions->is_array() || extensions->empty())
      return fail("each filter needs a list of extensions");
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) return fail("filter extensions must be texts");
      auto pattern = extension_pattern(extension.get<std::string>());
      if (!pattern) return std::unexpected(pattern.error());
      added.patterns.push_back(std::move(*pattern));
    }
    out.filters.push_back(std::move(added));
  }
  return out;
}

}  // namespace weft::plugins::dialog
