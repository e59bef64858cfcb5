#pragma once
// The command bridge's native side: one instance per application.
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge_bytes.hpp"
#include "bridge_events.hpp"
#include "weft/app.hpp"
#include "weft/call_message.hpp"
#include "weft/commands.hpp"

namespace weft {

inline constexpr const char* kBridgeWorld = "weft-bridge";
inline constexpr const char* kBridgeHandler = "weft";
inline constexpr const char* kEventsHandler = "weftEvents";

// What one call may hold: its text, in UTF-16 code units as the page's script counts them. Reading a
// call's text out of the script engine takes the main thread about 10 ms per MB.
inline constexpr std::size_t kMaxCallChars = std::size_t{1} << 20;
// Calls up to this length are decoded on the main thread at once; longer ones on a worker thread.
inline constexpr std::size_t kMaxInlineDecodeBytes = std::size_t{64} << 10;
// What a page's event may carry: its payload as JSON text. Each frame that listens receives a copy.
inline constexpr std::size_t kMaxEventPayloadBytes = std::size_t{64} << 10;

class Bridge {
 public:
  explicit Bridge(App& app);
  ~Bridge();

  void register_command(std::string family, std::string command, RunOn where, CommandHandler handler);

  // Installs the page scripts and the message handlers into a new webview's content manager.
  void attach(WebKitUserContentManager* content, const std::string& webview_label,
              const std::vector<std::string>& plugin_scripts);

  ByteStore& bytes() { return bytes_; }
  EventHub& events() { return events_; }

  // A new page of the webview has replaced the last (main thread): the old page's listeners and
  // resources end.
  void page_replaced(const std::string& webview);
  // The webview's window is gone (main thread).
  void forget_webview(const std::string& webview);

  // Resources held for pages (any thread).
  std::uint32_t add_resource(const ResourceOwner& owner, std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find_resource(const ResourceOwner& owner, std::uint32_t id);
  bool close_resource(const ResourceOwner& owner, std::uint32_t id);

  void on_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply);
  void on_events_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  struct Registered {
    RunOn where;
    CommandHandler handler;
  };
  struct HeldResource {
    ResourceOwner owner;
    std::shared_ptr<Resource> resource;
  };
  // A call between its arrival and its dispatch; calls are dispatched in the order they arrived.
  struct Arrived {
    Reply reply;
    std::shared_ptr<Reply::Sink> sink;
    std::string webview;
    std::uint64_t page;
    std::string frame_url;
    std::string frame;
    std::string text;
    std::optional<std::expected<CallMessage, CallDecodeError>> call;
    std::atomic<bool> decoded{false};
  };

  void dispatch_decoded();
  void dispatch(Arrived& arrived);
  void run(const Registered& registered, Invocation call);
  void end_page(const std::string& webview, bool replaced);
  std::uint64_t current_page(const std::string& webview);
  std::vector<std::shared_ptr<Resource>> take_resources_of(const std::string& webview);
  std::map<std::uint32_t, HeldResource>::iterator owned(const ResourceOwner& owner, std::uint32_t id);

  App& app_;
  std::string relay_script_;
  std::unordered_map<std::string, Registered> commands_;
  std::deque<std::unique_ptr<Arrived>> arrived_;
  ByteStore bytes_;
  EventHub events_;
  std::mutex resources_mutex_;
  std::map<std::uint32_t, HeldResource> resources_;
  std::unordered_map<std::string, std::uint64_t> pages_;  // the current page of each webview
  std::uint32_t next_resource_ = 1;
  GThreadPool* workers_ = nullptr;
};

// True for the built-in command families, whose catalogues are named "core:<family>".
bool is_core_family(std::string_view family);

// Event names: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view event);

}  // namespace weft
