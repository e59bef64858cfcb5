#include "deep_link/deep_link_plugin.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "deep_link/command_line.hpp"
#include "deep_link/link_rule.hpp"
#include "deep_link/registration.hpp"
#include "weft/app.hpp"

namespace weft::plugins::deep_link {

namespace {

// The plug-in's state, shared with the single-instance plug-in's bus thread.
class Links {
 public:
  Links(App& app, std::vector<std::string> schemes) : app_(app), schemes_(std::move(schemes)) {}

  void take(const std::vector<std::string>& args) {
    std::optional<std::string> link = launch_link(args, schemes_);
    if (!link) return;
    {
      std::lock_guard lock(mutex_);
      current_ = std::vector{*link};
    }
    app_.emit(kOpenUrlEvent, Json::array({*link}));
  }

  Json current() const {
    std::lock_guard lock(mutex_);
    return current_ ? Json(*current_) : Json(nullptr);
  }

 private:
  App& app_;
  const std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

// The set-up plug-in of each application, for handle_later_launch.
std::mutex registry_mutex;
std::map<const App*, std::shared_ptr<Links>> registry;

std::shared_ptr<Links> links_of(const App& app) {
  std::lock_guard lock(registry_mutex);
  auto it = registry.find(&app);
  return it == registry.end() ? nullptr : it->second;
}

// The scheme argument of register, unregister and is_registered, in lower case.
Result<std::string> scheme_argument(const Json& args) {
  const auto given = args.find("scheme");
  std::optional<std::string> scheme =
      given != args.end() && given->is_string() ? scheme_name(given->get<std::string>()) : std::nullopt;
  if (!scheme) return fail("scheme must be a URL scheme (a letter, then letters, digits, '+', '-' or '.')");
  return *scheme;
}

void answer(Reply& reply, const Result<void>& done) {
  if (done)
    reply.ok();
  else
    reply.error(done.error().message);
}

class DeepLinkPlugin final : public Plugin {
 public:
  ~DeepLinkPlugin() override {
    std::lock_guard lock(registry_mutex);
    if (app_) registry.erase(app_);
  }

  std::string_view name() const override { return "deep-link"; }

  Result<void> setup(App& app, const Json& settings) override {
    auto schemes = schemes_from_settings(settings);
    if (!schemes) return std::unexpected(schemes.error());
    auto links = std::make_shared<Links>(app, std::move(*schemes));
    {
      std::lock_guard lock(registry_mutex);
      registry[&app] = links;
    }
    app_ = &app;
    register_commands(app, links);

    // The first launch's own link: no page listens yet, but it is kept for get_current.
    if (auto args = own_command_line())
      links->take(*args);
    else
      std::fprintf(stderr, "deep-link: %s\n", args.error().message.c_str());
    return {};
  }

 private:
  static void register_commands(App& app, const std::shared_ptr<Links>& links) {
    const HandlerIdentity program{app.config().identifier, app.config().product_name};
    app.register_command("deep-link", "get_current", RunOn::Worker,
                         [links](App&, Invocation call) { call.reply.ok(links->current()); });
    app.register_command("deep-link", "register", RunOn::Worker, [program](App&, Invocation call) {
      auto scheme = scheme_argument(call.args);
      answer(call.reply, scheme ? register_scheme(program, *scheme) : std::unexpected(scheme.error()));
    });
    app.register_command("deep-link", "unregister", RunOn::Worker, [program](App&, Invocation call) {
      auto scheme = scheme_argument(call.args);
      answer(call.reply, scheme ? unregister_scheme(program, *scheme) : std::unexpected(scheme.error()));
    });
    app.register_command("deep-link", "is_registered", RunOn::Worker, [program](App&, Invocation call) {
      auto scheme = scheme_argument(call.args);
      if (scheme)
        call.reply.ok(is_registered(program, *scheme));
      else
        call.reply.error(scheme.error().message);
    });
  }

  const App* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<DeepLinkPlugin>(); }

void handle_later_launch(App& app, const std::vector<std::string>& args) {
  if (auto links = links_of(app)) links->take(args);
}

}  // namespace weft::plugins::deep_link
