#include "dialog/dialog_plugin.hpp"

#include "dialog/dialog_options.hpp"
#include "dialog/gtk_dialogs.hpp"
#include "fs/chosen_paths.hpp"
#include "weft/app.hpp"
#include "weft/window.hpp"

namespace weft::plugins::dialog {

namespace {

// Puts every chosen path into the fs plug-in's run-time allow list, so that the page may use what
// the user picked; the page learns of a path only after it is admitted. Chosen folders admit what
// is inside them.
Result<Json> admit(const std::vector<std::string>& chosen, bool folders) {
  Json paths = Json::array();
  for (const std::string& path : chosen) {
    auto added = folders ? fs::chosen_paths().add_folder(path) : fs::chosen_paths().add_file(path);
    if (!added) return fail("cannot use the chosen path: " + added.error().message);
    paths.push_back(path);
  }
  return paths;
}

void choose(App& app, Invocation call, FileAction action) {
  auto options = FileDialogOptions::from_json(call.args);
  if (!options) return call.reply.error(options.error().message);
  Window* window = app.window(call.window);
  if (window == nullptr || window->gtk_window() == nullptr) return call.reply.error("the calling window is gone");
  if (options->directory && action == FileAction::OpenFiles) action = FileAction::OpenFolders;
  const bool several = action != FileAction::Save && options->multiple;
  show_file_chooser(window->gtk_window(), action, *options,
                    [reply = std::move(call.reply), action, several](std::vector<std::string> chosen) mutable {
                      if (chosen.empty()) return reply.ok(nullptr);
                      auto paths = admit(chosen, action == FileAction::OpenFolders);
                      if (!paths) return reply.error(paths.error().message);
                      reply.ok(several ? std::move(*paths) : std::move(paths->front()));
                    });
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  Result<void> setup(App& app, const Json&) override {
    app.register_command("dialog", "message", RunOn::Main, [](App& app, Invocation call) {
      auto options = MessageOptions::from_json(call.args);
      if (!options) return call.reply.error(options.error().message);
      Window* window = app.window(call.window);
      if (window == nullptr || window->gtk_window() == nullptr) return call.reply.error("the calling window is gone");
      show_message(window->gtk_window(), *options,
                   [reply = std::move(call.reply)](ButtonRole role) mutable { reply.ok(role_name(role)); });
    });
    app.register_command("dialog", "open", RunOn::Main,
                         [](App& app, Invocation call) { choose(app, std::move(call), FileAction::OpenFiles); });
    app.register_command("dialog", "save", RunOn::Main,
                         [](App& app, Invocation call) { choose(app, std::move(call), FileAction::Save); });
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<DialogPlugin>(); }

}  // namespace weft::plugins::dialog
