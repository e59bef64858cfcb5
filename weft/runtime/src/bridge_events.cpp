/*
 * Keeps, for each webview label, its page's listeners by event and each frame's queue of
 * deliveries and open poll, and turns an event into one JSON delivery per listening frame. listen
 * and unlisten keep Page::count equal to the number of Listener entries across all events, which
 * is what the kMaxListeners check reads. deliver queues a frame's delivery and, when that frame
 * has a poll open, flush answers it at once with the whole queue; otherwise the queue waits for
 * the frame's next poll. A Poll holds its own references to the reply and the JS context until
 * release. Callbacks stored by when_listening run through wake when a matching listener appears or
 * the page is forgotten.
 */
#include "bridge_events.hpp"

#include <glib.h>

#include "weft/json.hpp"

namespace weft {

Result<void> EventHub::listen(const std::string& webview, const std::string& frame, const std::string& event,
                              std::uint64_t handler) {
  // operator[] creates an empty Page for an unknown webview, so a first listener needs no setup.
  Page& page = pages_[webview];
  // The bound counts listeners of all events and frames together, and a repeated frame and handler
  // pair counts each time, since push_back does not look for one already there.
  if (page.count >= kMaxListeners)
    return fail("too many event listeners in this window: at most " + std::to_string(kMaxListeners));
  page.listeners[event].push_back(Listener{frame, handler});
  ++page.count;
  // Waiters run only after the listener is in place, so one that checks has_listener sees it; any
  // frame's listener wakes every waiter for this event and webview.
  wake([&](const Waiter& w) { return w.event == event && w.webview == webview; });
  return {};
}

void EventHub::unlisten(const std::string& webview, const std::string& frame, const std::string& event,
                        std::uint64_t handler) {
  auto page = pages_.find(webview);
  if (page == pages_.end()) return;
  auto listeners = page->second.listeners.find(event);
  if (listeners == page->second.listeners.end()) return;
  // erase_if returns how many entries it removed, which keeps count in step; an unknown handler
  // removes none.
  page->second.count -=
      std::erase_if(listeners->second, [&](const Listener& l) { return l.handler == handler && l.frame == frame; });
  // An event left with no listeners is erased because has_listener only asks whether the event key
  // is present.
  if (listeners->second.empty()) page->second.listeners.erase(listeners);
}

void EventHub::poll(const std::string& webview, const std::string& frame, WebKitScriptMessageReply* reply,
                    JSCContext* js) {
  // Creates the page and frame state when absent, so a poll from a frame that has never listened
  // is still held.
  Frame& state = pages_[webview].frames[frame];
  if (state.poll) release(*state.poll);  // a frame polls once at a time; a second poll replaces the first
  state.poll = Poll{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(js))};
  if (!state.queued.empty()) flush(state);
}

void EventHub::forget_frame(const std::string& webview, const std::string& frame) {
  auto page = pages_.find(webview);
  if (page == pages_.end()) return;
  for (auto it = page->second.listeners.begin(); it != page->second.listeners.end();) {
    page->second.count -= std::erase_if(it->second, [&](const Listener& l) { return l.frame == frame; });
    // map::erase returns the next iterator, so the loop moves on either way without touching an
    // erased entry.
    it = it->second.empty() ? page->second.listeners.erase(it) : std::next(it);
  }
  // A frame that listened but never polled or got a delivery has no Frame state; its listeners
  // were still removed above.
  auto state = page->second.frames.find(frame);
  if (state == page->second.frames.end()) return;
  if (state->second.poll) release(*state->second.poll);
  page->second.frames.erase(state);
}

void EventHub::forget(std::string_view webview) {
  auto page = pages_.find(webview);
  if (page == pages_.end()) return;
  // Open polls are released before the page goes, since Frame does not free the references a Poll
  // holds.
  for (auto& [id, frame] : page->second.frames)
    if (frame.poll) release(*frame.poll);
  pages_.erase(page);
  wake([&](const Waiter& w) { return w.webview == webview; });
}

void EventHub::when_listening(std::string event, std::string webview, std::function<void()> then) {
  // When a listener is already there, `then` runs at once and nothing is stored.
  if (has_listener(event, webview)) return then();
  waiters_.push_back(Waiter{std::move(event), std::move(webview), std::move(then)});
}

template <class Pick>
void EventHub::wake(Pick pick) {
  // Picked waiters are moved out first and called only after the scan, so a `then` that calls
  // when_listening again pushes onto waiters_ without breaking this loop's iterator.
  std::vector<Waiter> woken;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (pick(*it)) {
      woken.push_back(std::move(*it));
      it = waiters_.erase(it);
    } else {
      ++it;
    }
  }
  for (Waiter& waiter : woken) waiter.then();  // a waiter may wait again
}

bool EventHub::has_listener(std::string_view event, std::string_view webview) const {
  auto page = pages_.find(webview);
  return page != pages_.end() && page->second.listeners.contains(event);
}

void EventHub::deliver(std::string_view event, std::string_view payload, std::optional<std::string_view> target) {
  // The event name is JSON-escaped once for all deliveries; the event a gives the head
  // {"event":"a","handlers":
  const std::string head = R"({"event":)" + Json(event).dump() + R"(,"handlers":)";
  for (auto& [label, page] : pages_) {
    // With a target, only the page whose webview label equals it is considered; without one, every
    // page is.
    if (target && label != *target) continue;
    auto listeners = page.listeners.find(event);
    if (listeners == page.listeners.end()) continue;
    // One delivery per frame, naming its listeners in the order they were registered.
    std::map<std::string_view, Json> by_frame;
    for (const Listener& listener : listeners->second) {
      Json& handlers = by_frame[listener.frame];
      if (handlers.is_null()) handlers = Json::array();
      handlers.push_back(listener.handler);
    }
    for (auto& [frame, handlers] : by_frame) {
      // The payload is appended verbatim: handlers [3,7] and payload {"x":1} give
      // {"event":"a","handlers":[3,7],"payload":{"x":1}}.
      std::string delivery = head + handlers.dump() + R"(,"payload":)";
      delivery.append(payload).push_back('}');
      // operator[] creates state for a frame that has not polled yet, so its deliveries wait in
      // the queue.
      Frame& state = page.frames[std::string(frame)];
      // A delivery that would take the frame past kMaxQueuedBytes is dropped whole, while a later,
      // smaller one may still fit.
      if (state.queued_bytes + delivery.size() > kMaxQueuedBytes) {
        g_warning("events for a frame of %s dropped: it has not fetched its last %zu bytes of events", label.c_str(),
                  state.queued_bytes);
        continue;
      }
      state.queued_bytes += delivery.size();
      state.queued.push_back(std::move(delivery));
      if (state.poll) flush(state);
    }
  }
}

void EventHub::release(Poll& poll) {
  webkit_script_message_reply_unref(poll.reply);
  g_object_unref(poll.js);
}

// Answers the frame's poll with everything queued for it, as one JSON array.
void EventHub::flush(Frame& frame) {
  std::string batch = "[";
  // One comma per delivery plus the two brackets is never less than the final length, so the
  // string grows only once.
  batch.reserve(frame.queued_bytes + frame.queued.size() + 2);
  for (const std::string& delivery : frame.queued) {
    // Anything past the opening bracket means a delivery is already in, so commas go only between
    // deliveries.
    if (batch.size() > 1) batch.push_back(',');
    batch += delivery;
  }
  batch.push_back(']');
  frame.queued.clear();
  frame.queued_bytes = 0;
  // The batch is answered as a JS string value holding the array's JSON text.
  JSCValue* value = jsc_value_new_string(frame.poll->js, batch.c_str());
  webkit_script_message_reply_return_value(frame.poll->reply, value);
  g_object_unref(value);
  // After the answer the frame has no open poll, and deliveries queue again until it polls.
  release(*frame.poll);
  frame.poll.reset();
}

}  // namespace weft
