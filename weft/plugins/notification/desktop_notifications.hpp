#pragma once
// The desktop's notification service (org.freedesktop.Notifications) on the session bus, called
// directly over GDBus. Blocking calls: use them from worker threads.
#include <cstdint>
#include <string>

#include "weft/result.hpp"

namespace weft::plugins::notification {

struct Message {
  std::string title;
  std::string body;
  std::string icon;  // an icon name or a file:// address; empty for the application's own
};

class DesktopNotifications {
 public:
  // `app_name` is what the service shows as the sender, `desktop_entry` the application's
  // identifier, which lets the desktop find its icon and settings.
  DesktopNotifications(std::string app_name, std::string desktop_entry);

  // Whether a notification service runs on the session bus or the bus can start one.
  bool reachable() const;

  // Shows the message and returns the service's id for it.
  Result<std::uint32_t> notify(const Message& message) const;

 private:
  std::string app_name_;
  std::string desktop_entry_;
};

}  // namespace weft::plugins::notification
