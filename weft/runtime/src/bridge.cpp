#include "bridge.hpp"

#include <glib.h>

#include <algorithm>
#include <functional>

#include "app_impl.hpp"
#include "weft/scope_value.hpp"
#include "weft/test_seams.hpp"

namespace weft::page_scripts {
extern const char* const ipc;
extern const char* const relay;
}  // namespace weft::page_scripts

namespace weft {

namespace {

constexpr int kWorkerThreads = 16;
// The relay's own check of a call's length, before its text is handed over.
constexpr std::string_view kMaxCallPlaceholder = "MAX_CALL_CHARS";
// A frame id as the relay draws it: 32 hex digits.
constexpr std::size_t kFrameIdLength = 32;

std::string command_key(std::string_view family, std::string_view command) {
  std::string key;
  key.reserve(family.size() + command.size() + 1);
  key.append(family).push_back('\x1f');
  key.append(command);
  return key;
}

CommandScope to_command_scope(const ResolvedScope& scope) {
  CommandScope out;
  for (const auto& value : scope.allow) out.allow.push_back(scope_value_to_json(value));
  for (const auto& value : scope.deny) out.deny.push_back(scope_value_to_json(value));
  return out;
}

// Replaces every {"$bytes": token} that a page's call carries by the bytes it handed over.
Result<void> resolve_bytes(Json& value, ByteStore& store) {
  if (value.is_object()) {
    if (value.size() == 1 && value.contains("$bytes") && value["$bytes"].is_string()) {
      auto bytes = store.take(value["$bytes"].get<std::string>());
      if (!bytes) return fail("the bytes of this call are gone");
      value = Json::binary(std::move(*bytes));
      return {};
    }
    for (auto& [key, member] : value.items())
      if (auto ok = resolve_bytes(member, store); !ok) return ok;
  } else if (value.is_array()) {
    for (auto& member : value)
      if (auto ok = resolve_bytes(member, store); !ok) return ok;
  }
  return {};
}

bool is_frame_id(std::string_view frame) {
  return frame.size() == kFrameIdLength && std::ranges::all_of(frame, [](char c) { return g_ascii_isxdigit(c); });
}

using WorkerTask = std::move_only_function<void()>;

struct MessageLink {
  Bridge* bridge;
  std::string webview;
};

void on_call_posted(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* link = static_cast<MessageLink*>(data);
  test_seams::TimedMainWork timed("a call's arrival");
  link->bridge->on_message(link->webview, message, reply);
}

void on_events_posted(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* link = static_cast<MessageLink*>(data);
  test_seams::TimedMainWork timed("a frame's request for events");
  link->bridge->on_events_message(link->webview, message, reply);
}

void link_handler(WebKitUserContentManager* content, const char* handler, GCallback callback, Bridge* bridge,
                  const std::string& webview) {
  // The handler exists only in the bridge's world: no page script, local or remote, can reach it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler, kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + handler;
  g_signal_connect_data(
      content, signal.c_str(), callback, new MessageLink{bridge, webview},
      [](gpointer data, GClosure*) { delete static_cast<MessageLink*>(data); }, GConnectFlags{});
}

}  // namespace

bool is_core_family(std::string_view family) {
  for (std::string_view core : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"})
    if (family == core) return true;
  return false;
}

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event)
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

// ---- replies ----

struct Reply::Sink {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  Json id;
  Bridge* bridge = nullptr;
  std::atomic<bool> answered{false};

  // The last owner may be a worker thread; WebKit's and JSC's objects are released on the main
  // thread only (at once when this is the main thread).
  ~Sink() {
    struct Held {
      WebKitScriptMessageReply* reply;
      JSCContext* js;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* held = static_cast<Held*>(data);
          if (held->reply) webkit_script_message_reply_unref(held->reply);
          if (held->js) g_object_unref(held->js);
          return G_SOURCE_REMOVE;
        },
        new Held{reply, js}, [](gpointer data) { delete static_cast<Held*>(data); });
  }

  // Sends the answer's JSON text from the main thread. Holds the sink until it has gone out.
  static void send(std::shared_ptr<Sink> sink, std::string text) {
    struct Pending {
      std::shared_ptr<Sink> sink;
      std::string text;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          test_seams::TimedMainWork timed("an answer");
          JSCValue* value = jsc_value_new_string(pending->sink->js, pending->text.c_str());
          webkit_script_message_reply_return_value(pending->sink->reply, value);
          g_object_unref(value);
          return G_SOURCE_REMOVE;
        },
        new Pending{std::move(sink), std::move(text)}, [](gpointer data) { delete static_cast<Pending*>(data); });
  }

  bool claim() { return !answered.exchange(true); }
};

Reply::Reply(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;
Reply::~Reply() {
  if (sink_ && !sink_->answered) error("the command ended without an answer");
}

void Reply::ok(Json value) {
  if (!sink_ || !sink_->claim()) return;
  Sink::send(sink_, encode_ok(sink_->id, value));
}

void Reply::bytes(std::vector<std::uint8_t> data) {
  if (!sink_ || !sink_->claim()) return;
  // The token is made here, the bytes are kept on the main thread before the answer goes out.
  auto sink = sink_;
  struct Pending {
    std::shared_ptr<Sink> sink;
    std::vector<std::uint8_t> data;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer raw) -> gboolean {
        auto* pending = static_cast<Pending*>(raw);
        test_seams::TimedMainWork timed("a bytes answer");
        std::string token = pending->sink->bridge->bytes().keep_answer(std::move(pending->data));
        Sink::send(pending->sink, encode_bytes(pending->sink->id, token));
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(sink), std::move(data)}, [](gpointer raw) { delete static_cast<Pending*>(raw); });
}

void Reply::error(std::string message) {
  if (!sink_ || !sink_->claim()) return;
  Sink::send(sink_, encode_error(sink_->id, message));
}

// ---- the bridge ----

Bridge::Bridge(App& app) : app_(app), relay_script_(page_scripts::relay) {
  const auto at = relay_script_.find(kMaxCallPlaceholder);
  relay_script_.replace(at, kMaxCallPlaceholder.size(), std::to_string(kMaxCallChars));
  workers_ = g_thread_pool_new(
      [](gpointer data, gpointer) {
        std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(data));
        (*task)();
      },
      nullptr, kWorkerThreads, FALSE, nullptr);
}

Bridge::~Bridge() { g_thread_pool_free(workers_, TRUE, FALSE); }

void Bridge::register_command(std::string family, std::string command, RunOn where, CommandHandler handler) {
  commands_[command_key(family, command)] = Registered{where, std::move(handler)};
}

void Bridge::attach(WebKitUserContentManager* content, const std::string& webview_label,
                    const std::vector<std::string>& plugin_scripts) {
  const char* local_only[] = {"weft://*/*", nullptr};
  auto add = [&](const char* source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, local_only, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add(relay_script_.c_str(), kBridgeWorld);
  add(page_scripts::ipc, nullptr);
  for (const std::string& script : plugin_scripts) add(script.c_str(), nullptr);

  link_handler(content, kBridgeHandler, G_CALLBACK(on_call_posted), this, webview_label);
  link_handler(content, kEventsHandler, G_CALLBACK(on_events_posted), this, webview_label);
}

void Bridge::on_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto sink = std::make_shared<Reply::Sink>();
  sink->reply = webkit_script_message_reply_ref(reply);
  sink->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  sink->bridge = this;
  Reply answer(sink);

  if (!jsc_value_is_string(message)) return answer.error("malformed call");
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), &g_free);
  if (!text) return answer.error("malformed call");
  // The relay refuses longer calls before they come here; a UTF-16 code unit is at most 3 bytes.
  const std::string_view whole(text.get());
  if (whole.size() > 3 * kMaxCallChars)
    return answer.error("the call is too large: at most " + std::to_string(kMaxCallChars) + " characters");
  auto relayed = split_relayed(whole);
  if (!relayed || !is_frame_id(relayed->frame)) return answer.error("malformed call");

  // Short calls are decoded here when no longer call waits before them; the others on a worker.
  const bool at_once = arrived_.empty() && relayed->call_text.size() <= kMaxInlineDecodeBytes;
  std::unique_ptr<Arrived> arrived(new Arrived{
      .reply = std::move(answer),
      .sink = sink,
      .webview = webview_label,
      .page = current_page(webview_label),
      .frame_url = std::string(relayed->frame_url),
      .frame = std::string(relayed->frame),
      .text = at_once ? std::string() : std::string(relayed->call_text),
      .call = at_once ? std::optional(decode_call(relayed->call_text)) : std::nullopt,
  });
  if (at_once) return dispatch(*arrived);
  Arrived* waiting = arrived.get();
  arrived_.push_back(std::move(arrived));
  g_thread_pool_push(workers_, new WorkerTask([this, waiting] {
                       waiting->call = decode_call(waiting->text);
                       waiting->text = {};
                       waiting->decoded.store(true, std::memory_order_release);
                       app_.run_on_main([](App& app) {
                         test_seams::TimedMainWork timed("a decoded call's dispatch");
                         impl_of(app).bridge->dispatch_decoded();
                       });
                     }),
                     nullptr);
}

void Bridge::dispatch_decoded() {
  while (!arrived_.empty() && arrived_.front()->decoded.load(std::memory_order_acquire)) {
    std::unique_ptr<Arrived> next = std::move(arrived_.front());
    arrived_.pop_front();
    dispatch(*next);
  }
}

void Bridge::dispatch(Arrived& arrived) {
  Reply answer = std::move(arrived.reply);
  auto& call = *arrived.call;
  if (!call) {
    arrived.sink->id = call.error().id;
    return answer.error(call.error().message);
  }
  arrived.sink->id = call->id;
  std::string family = std::move(call->family);
  std::string command = std::move(call->command);
  Json args = std::move(call->args);

  Window* window = app_.window(arrived.webview);
  if (!window) return answer.error("the calling window is gone");
  // Local: the calling frame's document came from our own scheme, and so did the main frame's.
  const char* view_uri = webkit_web_view_get_uri(window->webview());
  auto is_local = [](std::string_view address) { return address.starts_with("weft://localhost/"); };
  const bool local = is_local(arrived.frame_url) && view_uri != nullptr && is_local(view_uri);

  const std::string label = command.empty() ? family : family + "." + command;
  if (family.empty()) return answer.error("command " + command + " not found");
  const Authority& authority = app_.context().authority;
  Caller caller{window->label(), window->webview_label(), local, arrived.frame_url};
  auto admitted = authority.admit_command(family, command, caller);
  if (!admitted) return answer.error(label + " not allowed");

  auto found = commands_.find(command_key(family, command));
  if (found == commands_.end()) return answer.error("command " + label + " not found");
  if (auto ok = resolve_bytes(args, bytes_); !ok) return answer.error(ok.error().message);

  const std::string catalogue = is_core_family(family) ? "core:" + family : family;
  Invocation invocation{
      .family = std::move(family),
      .command = std::move(command),
      .args = std::move(args),
      .window = window->label(),
      .webview = window->webview_label(),
      .page = arrived.page,
      .frame = std::move(arrived.frame),
      .url = std::move(arrived.frame_url),
      .scope = to_command_scope(authority.admitted_scope(*admitted)),
      .catalogue_scope = to_command_scope(authority.catalogue_scope(catalogue)),
      .reply = std::move(answer),
  };
  run(found->second, std::move(invocation));
}

void Bridge::on_events_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(message)) return;
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), &g_free);
  if (!text) return;
  // "<frame id>": the frame's next events; "<frame id>\ngone": its document has gone.
  const std::string_view said(text.get());
  const std::string frame(said.substr(0, std::min(said.size(), kFrameIdLength)));
  if (!is_frame_id(frame)) return;
  if (said.size() == kFrameIdLength) return events_.poll(webview_label, frame, reply, jsc_value_get_context(message));
  if (said.substr(kFrameIdLength) == "\ngone") events_.forget_frame(webview_label, frame);
}

void Bridge::run(const Registered& registered, Invocation call) {
  if (registered.where == RunOn::Main) {
    registered.handler(app_, std::move(call));
    return;
  }
  g_thread_pool_push(workers_,
                     new WorkerTask([app = &app_, handler = registered.handler, call = std::move(call)]() mutable {
                       handler(*app, std::move(call));
                     }),
                     nullptr);
}

void Bridge::page_replaced(const std::string& webview) { end_page(webview, true); }

void Bridge::forget_webview(const std::string& webview) { end_page(webview, false); }

void Bridge::end_page(const std::string& webview, bool replaced) {
  events_.forget(webview);
  std::vector<std::shared_ptr<Resource>> freed;  // freed once the lock is let go
  std::lock_guard lock(resources_mutex_);
  if (replaced)
    ++pages_[webview];
  else
    pages_.erase(webview);
  freed = take_resources_of(webview);
}

std::uint64_t Bridge::current_page(const std::string& webview) {
  std::lock_guard lock(resources_mutex_);
  auto it = pages_.find(webview);
  return it == pages_.end() ? 0 : it->second;
}

// Called with the resources' lock held; the caller frees what it answers after letting go of it.
// Linear in the resources held, once per page.
std::vector<std::shared_ptr<Resource>> Bridge::take_resources_of(const std::string& webview) {
  std::vector<std::shared_ptr<Resource>> taken;
  std::erase_if(resources_, [&](auto& entry) {
    if (entry.second.owner.webview != webview) return false;
    taken.push_back(std::move(entry.second.resource));
    return true;
  });
  return taken;
}

// Called with the resources' lock held: the resource of the id when the owner holds it.
std::map<std::uint32_t, Bridge::HeldResource>::iterator Bridge::owned(const ResourceOwner& owner, std::uint32_t id) {
  auto it = resources_.find(id);
  if (it == resources_.end() || it->second.owner.webview != owner.webview || it->second.owner.page != owner.page)
    return resources_.end();
  return it;
}

std::uint32_t Bridge::add_resource(const ResourceOwner& owner, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(resources_mutex_);
  std::uint32_t id = next_resource_++;
  // A page that is gone gets its id, but nothing is kept for it.
  auto page = pages_.find(owner.webview);
  if (page != pages_.end() && page->second == owner.page) resources_[id] = HeldResource{owner, std::move(resource)};
  return id;
}

std::shared_ptr<Resource> Bridge::find_resource(const ResourceOwner& owner, std::uint32_t id) {
  std::lock_guard lock(resources_mutex_);
  auto it = owned(owner, id);
  return it == resources_.end() ? nullptr : it->second.resource;
}

bool Bridge::close_resource(const ResourceOwner& owner, std::uint32_t id) {
  std::shared_ptr<Resource> closed;  // freed once the lock is let go
  std::lock_guard lock(resources_mutex_);
  auto it = owned(owner, id);
  if (it == resources_.end()) return false;
  closed = std::move(it->second.resource);
  resources_.erase(it);
  return true;
}

}  // namespace weft
