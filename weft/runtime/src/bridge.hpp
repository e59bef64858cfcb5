#pragma once
// The command bridge's native side: one instance per application.
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "weft/app.hpp"
#include "weft/commands.hpp"

namespace weft {

inline constexpr const char* kBridgeWorld = "weft-bridge";
inline constexpr const char* kBridgeHandler = "weft";

class Bridge {
 public:
  explicit Bridge(App& app);
  ~Bridge();

  void register_command(std::string family, std::string command, RunOn where, CommandHandler handler);

  // Installs the page scripts and the message handler into a new webview's content manager.
  void attach(WebKitUserContentManager* content, const std::string& webview_label,
              const std::vector<std::string>& plugin_scripts);

  // Bytes that pages hand over or receive, named by a one-time token (main thread).
  std::string keep_bytes(std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> take_bytes(const std::string& token);

  // Event listeners of pages (main thread).
  void add_listener(std::string event, std::uint64_t handler, std::string webview);
  void remove_listener(std::string_view event, std::uint64_t handler, std::string_view webview);
  void forget_webview(std::string_view webview);
  bool has_listener(std::string_view event, std::string_view webview) const;
  void deliver(std::string_view event, const Json& payload, std::optional<std::string_view> target);

  // Resources held for pages (any thread).
  std::uint32_t add_resource(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find_resource(std::uint32_t id);
  bool close_resource(std::uint32_t id);

  void on_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  struct Registered {
    RunOn where;
    CommandHandler handler;
  };
  struct Listener {
    std::string event;
    std::uint64_t handler;
    std::string webview;
  };
  struct KeptBytes {
    std::vector<std::uint8_t> bytes;
    std::int64_t kept_at;
  };

  void run(const Registered& registered, Invocation call);

  App& app_;
  std::unordered_map<std::string, Registered> commands_;
  std::vector<Listener> listeners_;
  std::unordered_map<std::string, KeptBytes> bytes_;
  std::mutex resources_mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
  std::uint32_t next_resource_ = 1;
  GThreadPool* workers_ = nullptr;
};

// True for the built-in command families, whose catalogues are named "core:<family>".
bool is_core_family(std::string_view family);

// Event names: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view event);

}  // namespace weft
