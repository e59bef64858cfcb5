#pragma once
// The event listeners of the pages and the delivery of events to them (main thread only).
//
// A listener belongs to the frame that registered it, named by the id that the bridge's script world
// of the frame draws for its document, and ends with its page (navigation, reload, closed window).
// Each frame keeps one request for its next events open (the relay's poll); an event goes out to
// every frame with listeners of it as one delivery that names the frame's listeners.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/result.hpp"

namespace weft {

class EventHub {
 public:
  static constexpr std::size_t kMaxListeners = 4096;                     // of all frames of one webview's page
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;  // per frame, not yet fetched

  EventHub() = default;
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  Result<void> listen(const std::string& webview, const std::string& frame, const std::string& event,
                      std::uint64_t handler);
  void unlisten(const std::string& webview, const std::string& frame, const std::string& event, std::uint64_t handler);
  // A frame asks for its next events; the reply goes out with the next batch.
  void poll(const std::string& webview, const std::string& frame, WebKitScriptMessageReply* reply, JSCContext* js);
  // A frame's document has gone: its listeners end.
  void forget_frame(const std::string& webview, const std::string& frame);
  // The webview's page was replaced or its window closed: every listener of it ends.
  void forget(std::string_view webview);
  bool has_listener(std::string_view event, std::string_view webview) const;
  // Calls `then` once a frame of the webview's page listens to the event, or once that page is gone.
  void when_listening(std::string event, std::string webview, std::function<void()> then);
  // The payload is JSON text.
  void deliver(std::string_view event, std::string_view payload, std::optional<std::string_view> target);

 private:
  struct Poll {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* js = nullptr;
  };
  struct Frame {
    std::optional<Poll> poll;
    std::vector<std::string> queued;  // deliveries as JSON texts
    std::size_t queued_bytes = 0;
  };
  struct Listener {
    std::string frame;
    std::uint64_t handler;
  };
  struct Page {
    std::map<std::string, std::vector<Listener>, std::less<>> listeners;  // by event
    std::size_t count = 0;
    std::map<std::string, Frame, std::less<>> frames;
  };

  struct Waiter {
    std::string event;
    std::string webview;
    std::function<void()> then;
  };

  static void release(Poll& poll);
  // Calls and drops the waiters that the predicate picks.
  template <class Pick>
  void wake(Pick pick);
  static void flush(Frame& frame);

  std::map<std::string, Page, std::less<>> pages_;
  std::vector<Waiter> waiters_;
};

}  // namespace weft
