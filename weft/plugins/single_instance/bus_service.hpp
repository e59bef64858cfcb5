#pragma once
// The running instance's side: the object that later launches call, served on a thread of its own
// (the session-bus thread) so that a launch is handled even while the event loop is busy.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "single_instance/bus_address.hpp"
#include "weft/result.hpp"

namespace weft::plugins::single_instance {

// Answers a call; once, from any thread.
using Answer = std::function<void()>;
// Runs on the session-bus thread for each accepted call. A call that is never answered gets its
// error from the bus when this process ends, and its caller claims the name afresh.
using LaunchHandler = std::function<void(std::vector<std::string> args, std::string cwd, Answer answer)>;

class BusService {
 public:
  BusService(GDBusConnection* connection, BusAddress address, LaunchHandler handler);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Exports the object. Calls that arrive are queued until start().
  Result<void> publish();
  // Starts the session-bus thread, which handles the queued and later calls.
  void start();
  // Stops the session-bus thread and sends the answers given so far. The object stays exported:
  // calls that come later are left unanswered while this process lives.
  void stop();

 private:
  static void on_call(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                      const char* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  bool caller_is_our_user(const char* sender) const;

  GDBusConnection* connection_;
  BusAddress address_;
  LaunchHandler handler_;
  GMainContext* context_;
  GMainLoop* loop_;
  GThread* thread_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace weft::plugins::single_instance
