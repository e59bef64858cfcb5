#include "single_instance/single_instance_plugin.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

#include "deep_link/deep_link_plugin.hpp"
#include "single_instance/bus_service.hpp"
#include "single_instance/later_launch.hpp"
#include "weft/app.hpp"
#include "weft/test_seams.hpp"

namespace weft::plugins::single_instance {

namespace {

enum class Claim { Owner, Taken, Failed };

// Asks the bus for the name without queueing: the bus alone decides between racing launches.
Claim claim_name(GDBusConnection* connection, const std::string& name) {
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "single-instance: cannot claim %s: %s\n", name.c_str(), error->message);
    return Claim::Failed;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  return answer == kPrimaryOwner ? Claim::Owner : Claim::Taken;
}

void warn_standalone(const std::string& why) {
  std::fprintf(stderr, "single-instance: %s; this launch runs on its own\n", why.c_str());
}

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string_view name() const override { return "single-instance"; }

  Result<void> setup(App& app, const Json&) override {
    auto address = bus_address(app.config().identifier);
    if (!address) return std::unexpected(address.error());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
      warn_standalone(std::string("no session bus (") + error->message + ")");
      return {};
    }

    // The object exists before the name, so that no caller ever finds the name without it.
    auto hand_on = [this, &app](std::vector<std::string> args, std::string cwd, Answer answer) {
      deep_link::handle_later_launch(app, args);
#ifdef WEFT_TEST_SEAMS
      // The tests tell from this which instance took a launch.
      answer = [answer = std::move(answer), links = Json(args).dump()] {
        test_seams::trace("answered a later launch: " + links);
        answer();
      };
#endif
      callback_(app, std::move(args), std::move(cwd));
      // Answered once the event loop has carried out what the callback handed to it: a launch that
      // comes while this instance ends stays unanswered, and its caller claims the name afresh.
      app.run_on_main([answer = std::move(answer)](App&) { answer(); });
    };
    auto service = std::make_unique<BusService>(connection, *address, std::move(hand_on));
    if (auto published = service->publish(); !published) {
      warn_standalone(published.error().message);
      return {};
    }
    // While the name is owned this launch never runs on its own: it waits for the owner to take
    // it, and claims the name again only once an owner that did not take it has left the bus.
    for (;;) {
      switch (claim_name(connection, address->name)) {
        case Claim::Owner:
          service->start();
          service_ = std::move(service);
          return {};
        case Claim::Failed:
          warn_standalone("the name cannot be claimed");
          return {};
        case Claim::Taken:
          if (auto handed = hand_over_launch(connection, *address))
            end_later_launch();
          else
            std::fprintf(stderr, "single-instance: %s; claiming the name again\n", handed.error().message.c_str());
      }
    }
  }

  // No launch is handled while the process ends. The name stays ours until the process has ended
  // (its files written): later launches wait for that, then one of them claims it.
  void exiting() override {
    if (service_) service_->stop();
  }

 private:
  // The launch lives on in the running instance. Nothing of this process is saved or torn down:
  // the plug-ins set up so far have no window to remember, and exit-time work must not run here.
  [[noreturn]] static void end_later_launch() {
    std::fflush(nullptr);
    std::_Exit(0);
  }

  SecondInstanceCallback callback_;
  std::unique_ptr<BusService> service_;
};

}  // namespace

std::unique_ptr<Plugin> init(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace weft::plugins::single_instance
