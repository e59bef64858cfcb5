#include "bridge.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "app_impl.hpp"
#include "weft/call_message.hpp"
#include "weft/scope_value.hpp"
#include "weft/test_seams.hpp"

namespace weft::page_scripts {
extern const char* const ipc;
extern const char* const relay;
}  // namespace weft::page_scripts

namespace weft {

namespace {

constexpr std::int64_t kKeepBytesForUs = 60 * G_USEC_PER_SEC;
constexpr int kWorkerThreads = 16;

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
Result<void> resolve_bytes(Json& value, Bridge& bridge) {
  if (value.is_object()) {
    if (value.size() == 1 && value.contains("$bytes") && value["$bytes"].is_string()) {
      auto bytes = bridge.take_bytes(value["$bytes"].get<std::string>());
      if (!bytes) return fail("the bytes of this call are gone");
      value = Json::binary(std::move(*bytes));
      return {};
    }
    for (auto& [key, member] : value.items())
      if (auto ok = resolve_bytes(member, bridge); !ok) return ok;
  } else if (value.is_array()) {
    for (auto& member : value)
      if (auto ok = resolve_bytes(member, bridge); !ok) return ok;
  }
  return {};
}

std::string random_token() {
  std::array<std::uint32_t, 4> words{};
  for (auto& word : words) word = g_random_int();
  char text[33];
  g_snprintf(text, sizeof text, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
  return text;
}

struct WorkerTask {
  App* app;
  CommandHandler handler;
  Invocation call;
};

struct MessageLink {
  Bridge* bridge;
  std::string webview;
};

void on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                       gpointer data) {
  auto* link = static_cast<MessageLink*>(data);
  test_seams::TimedMainWork timed("a call's dispatch");
  link->bridge->on_message(link->webview, message, reply);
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
        std::string token = pending->sink->bridge->keep_bytes(std::move(pending->data));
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

Bridge::Bridge(App& app) : app_(app) {
  workers_ = g_thread_pool_new(
      [](gpointer data, gpointer) {
        std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(data));
        task->handler(*task->app, std::move(task->call));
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
        world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, local_only,
                                                 nullptr)
              : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add(page_scripts::relay, kBridgeWorld);
  add(page_scripts::ipc, nullptr);
  for (const std::string& script : plugin_scripts) add(script.c_str(), nullptr);

  // The handler exists only in the bridge's world: no page script, local or remote, can reach it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
  g_signal_connect_data(content, "script-message-with-reply-received::weft", G_CALLBACK(on_script_message),
                        new MessageLink{this, webview_label},
                        [](gpointer data, GClosure*) { delete static_cast<MessageLink*>(data); }, GConnectFlags{});
}

void Bridge::on_message(const std::string& webview_label, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto sink = std::make_shared<Reply::Sink>();
  sink->reply = webkit_script_message_reply_ref(reply);
  sink->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  sink->bridge = this;
  Reply answer(sink);

  if (!jsc_value_is_string(message)) return answer.error("malformed call");
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), &g_free);
  auto relayed = split_relayed(text.get());
  if (!relayed) return answer.error("malformed call");
  auto call = decode_call(relayed->call_text);
  if (!call) {
    sink->id = call.error().id;
    return answer.error(call.error().message);
  }
  const std::string url(relayed->frame_url);
  sink->id = call->id;
  std::string family = std::move(call->family);
  std::string command = std::move(call->command);
  Json args = std::move(call->args);

  Window* window = app_.window(webview_label);
  if (!window) return answer.error("the calling window is gone");
  // Local: the calling frame's document came from our own scheme, and so did the main frame's.
  const char* view_uri = webkit_web_view_get_uri(window->webview());
  auto is_local = [](std::string_view address) { return address.starts_with("weft://localhost/"); };
  const bool local = is_local(url) && view_uri != nullptr && is_local(view_uri);

  const std::string label = command.empty() ? family : family + "." + command;
  if (family.empty()) return answer.error("command " + command + " not found");
  const Authority& authority = app_.context().authority;
  Caller caller{window->label(), window->webview_label(), local, url};
  auto admitted = authority.admit_command(family, command, caller);
  if (!admitted) return answer.error(label + " not allowed");

  auto found = commands_.find(command_key(family, command));
  if (found == commands_.end()) return answer.error("command " + label + " not found");
  if (auto ok = resolve_bytes(args, *this); !ok) return answer.error(ok.error().message);

  const std::string catalogue = is_core_family(family) ? "core:" + family : family;
  Invocation invocation{
      .family = std::move(family),
      .command = std::move(command),
      .args = std::move(args),
      .window = window->label(),
      .webview = window->webview_label(),
      .url = url,
      .scope = to_command_scope(authority.admitted_scope(*admitted)),
      .catalogue_scope = to_command_scope(authority.catalogue_scope(catalogue)),
      .reply = std::move(answer),
  };
  run(found->second, std::move(invocation));
}

void Bridge::run(const Registered& registered, Invocation call) {
  if (registered.where == RunOn::Main) {
    registered.handler(app_, std::move(call));
    return;
  }
  g_thread_pool_push(workers_, new WorkerTask{&app_, registered.handler, std::move(call)}, nullptr);
}

std::string Bridge::keep_bytes(std::vector<std::uint8_t> bytes) {
  const std::int64_t now = g_get_monotonic_time();
  std::erase_if(bytes_, [now](const auto& kept) { return now - kept.second.kept_at > kKeepBytesForUs; });
  std::string token = random_token();
  bytes_[token] = KeptBytes{std::move(bytes), now};
  return token;
}

std::optional<std::vector<std::uint8_t>> Bridge::take_bytes(const std::string& token) {
  auto it = bytes_.find(token);
  if (it == bytes_.end()) return std::nullopt;
  auto bytes = std::move(it->second.bytes);
  bytes_.erase(it);
  return bytes;
}

void Bridge::add_listener(std::string event, std::uint64_t handler, std::string webview) {
  listeners_.push_back(Listener{std::move(event), handler, std::move(webview)});
}

void Bridge::remove_listener(std::string_view event, std::uint64_t handler, std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.event == event && l.handler == handler && l.webview == webview;
  });
}

void Bridge::forget_webview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

bool Bridge::has_listener(std::string_view event, std::string_view webview) const {
  return std::ranges::any_of(listeners_, [&](const Listener& l) { return l.event == event && l.webview == webview; });
}

void Bridge::deliver(std::string_view event, const Json& payload, std::optional<std::string_view> target) {
  for (const Listener& listener : listeners_) {
    if (listener.event != event || (target && listener.webview != *target)) continue;
    Window* window = app_.window(listener.webview);
    if (!window || !window->webview()) continue;
    Json detail = {{"event", listener.event}, {"handler", listener.handler}, {"payload", payload}};
    std::string script = "__weftDeliver(" + Json(detail.dump()).dump() + ")";
    webkit_web_view_evaluate_javascript(window->webview(), script.c_str(), static_cast<gssize>(script.size()),
                                        kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
  }
}

std::uint32_t Bridge::add_resource(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(resources_mutex_);
  std::uint32_t id = next_resource_++;
  resources_[id] = std::move(resource);
  return id;
}

std::shared_ptr<Resource> Bridge::find_resource(std::uint32_t id) {
  std::lock_guard lock(resources_mutex_);
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second;
}

bool Bridge::close_resource(std::uint32_t id) {
  std::lock_guard lock(resources_mutex_);
  return resources_.erase(id) > 0;
}

}  // namespace weft
