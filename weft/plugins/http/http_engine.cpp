#include "http/http_engine.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "net/redirect_rules.hpp"
#include "net/request_checks.hpp"

namespace weft::http {

namespace {

// libsoup's defaults (10 connections, 2 per host) would let two open bodies stall every further
// request to the same server.
constexpr int kMaxConnections = 64;
constexpr int kMaxConnectionsPerHost = 16;

bool is_cookie_header(const char* name) {
  return g_ascii_strcasecmp(name, "set-cookie") == 0 || g_ascii_strcasecmp(name, "set-cookie2") == 0;
}

// The bytes of a request body, owned by the GBytes that libsoup reads them from.
GBytesPtr bytes_of(Bytes body) {
  if (body.empty()) return nullptr;
  auto* owned = new Bytes(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned));
}

}  // namespace

struct Engine::PendingRequest {
  PendingRequest(Engine* owner, RequestId request_id, Request checked)
      : engine(owner), id(request_id), body(bytes_of(std::move(checked.body))), request(std::move(checked)) {}

  Engine* engine;
  RequestId id;
  GBytesPtr body;   // declared before `request`, whose body it takes first
  Request request;  // method, address and headers of the next exchange
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<SoupMessage> message;  // of the exchange in flight
  SendCallback done;                // set while the request is being sent
  std::uint32_t redirects = 0;
  GSource* connect_timer = nullptr;
  bool timed_out = false;

  void disarm_connect_timer() {
    if (!connect_timer) return;
    g_source_destroy(connect_timer);
    g_source_unref(std::exchange(connect_timer, nullptr));
  }
  ~PendingRequest() { disarm_connect_timer(); }
};

struct Engine::OpenBody {
  OpenBody(Engine* owner, BodyId body_id, GObjectPtr<GInputStream> body)
      : engine(owner), id(body_id), stream(std::move(body)) {}

  Engine* engine;
  BodyId id;
  GObjectPtr<GInputStream> stream;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  Bytes buffer;       // reused by every read
  ReadCallback done;  // set while a read is in flight
  bool cancelled = false;
};

Result<std::unique_ptr<Engine>> Engine::create(const ClientOptions& options) {
  if (!g_tls_backend_supports_tls(g_tls_backend_get_default()))
    return fail("TLS support is not available (the GnuTLS module of glib-networking is not installed)");
  GObjectPtr<GTlsDatabase> database;
  if (options.trusted_ca_file) {
    GError* raw_error = nullptr;
    database.reset(g_tls_file_database_new(options.trusted_ca_file->c_str(), &raw_error));
    if (!database) {
      GErrorPtr error(raw_error);
      return fail("cannot load the trusted certificate authorities " + options.trusted_ca_file->string() + ": " +
                  error->message);
    }
  }
  auto cookies = CookieStore::open(options.cookie_folder);
  if (!cookies) return std::unexpected(cookies.error());
  GObjectPtr<SoupSession> session(soup_session_new_with_options("max-conns", kMaxConnections, "max-conns-per-host",
                                                                kMaxConnectionsPerHost, nullptr));
  if (!options.user_agent.empty()) soup_session_set_user_agent(session.get(), options.user_agent.c_str());
  if (database) soup_session_set_tls_database(session.get(), database.get());
  soup_session_add_feature(session.get(), SOUP_SESSION_FEATURE((*cookies)->jar()));
  return std::unique_ptr<Engine>(new Engine(std::move(session), std::move(*cookies)));
}

Engine::Engine(GObjectPtr<SoupSession> session, std::unique_ptr<CookieStore> cookies)
    : session_(std::move(session)), cookies_(std::move(cookies)) {}

Engine::~Engine() = default;

void Engine::add(RequestId id, Request request) {
  requests_.emplace(id, std::make_unique<PendingRequest>(this, id, std::move(request)));
}

void Engine::send(RequestId id, SendCallback done) {
  auto found = requests_.find(id);
  if (found == requests_.end())
    return done(fail("no request " + std::to_string(id) + " (unknown, cancelled or already sent)"));
  PendingRequest& request = *found->second;
  if (request.done) return done(fail("request " + std::to_string(id) + " is already being sent"));
  request.done = std::move(done);
  start_exchange(request);
}

void Engine::cancel(RequestId id) {
  auto found = requests_.find(id);
  if (found == requests_.end()) return;
  // A request in flight ends through its send callback; one that was never sent just goes.
  if (found->second->done)
    g_cancellable_cancel(found->second->cancellable.get());
  else
    requests_.erase(found);
}

// One exchange: the request goes to its current address, redirects are not followed by libsoup so
// that each target is checked here first.
void Engine::start_exchange(PendingRequest& request) {
  GUriPtr uri = parse_http_uri(request.request.url);
  request.message.reset(soup_message_new_from_uri(request.request.method.c_str(), uri.get()));
  SoupMessage* message = request.message.get();
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (request.body) soup_message_set_request_body_from_bytes(message, nullptr, request.body.get());
  if (request.request.connect_timeout) {
    // The connection is up (and TLS agreed) once the request headers are written, whether the
    // connection is new or reused.
    auto milliseconds = std::min<std::chrono::milliseconds::rep>(request.request.connect_timeout->count(), G_MAXUINT);
    request.connect_timer = g_timeout_source_new(static_cast<guint>(milliseconds));
    g_source_set_callback(
        request.connect_timer,
        [](gpointer data) {
          auto& timed = *static_cast<PendingRequest*>(data);
          timed.timed_out = true;
          g_cancellable_cancel(timed.cancellable.get());
          g_source_unref(std::exchange(timed.connect_timer, nullptr));
          return G_SOURCE_REMOVE;
        },
        &request, nullptr);
    g_source_attach(request.connect_timer, g_main_context_get_thread_default());
    g_signal_connect_swapped(message, "wrote-headers",
                             G_CALLBACK(+[](PendingRequest* connected) { connected->disarm_connect_timer(); }),
                             &request);
  }
  soup_session_send_async(session_.get(), message, G_PRIORITY_DEFAULT, request.cancellable.get(), on_sent, &request);
}

void Engine::on_sent(GObject* session, GAsyncResult* result, gpointer data) {
  auto& request = *static_cast<PendingRequest*>(data);
  GError* raw_error = nullptr;
  GObjectPtr<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(session), result, &raw_error));
  request.engine->exchange_finished(request, std::move(stream), GErrorPtr(raw_error));
}

void Engine::exchange_finished(PendingRequest& request, GObjectPtr<GInputStream> stream, GErrorPtr error) {
  request.disarm_connect_timer();
  SoupMessage* message = request.message.get();
  g_signal_handlers_disconnect_by_data(message, &request);
  // A cancellation (or the connect timeout) wins over an answer that arrived in the meantime.
  if (request.timed_out)
    return finish(request, fail("no connection within " + std::to_string(request.request.connect_timeout->count()) +
                                " ms: " + request.request.url));
  if (g_cancellable_is_cancelled(request.cancellable.get())) return finish(request, fail("request cancelled"));
  if (error) return finish(request, fail(std::string(error->message) + ": " + request.request.url));
  unsigned status = soup_message_get_status(message);
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  if (request.request.max_redirections > 0 && is_redirect_status(status) && location) {
    // The redirect's own body is not wanted; dropping the stream closes it.
    if (auto followed = follow(request, status, location); !followed)
      finish(request, std::unexpected(followed.error()));
    return;
  }
  finish(request, response_of(message, std::move(stream)));
}

Result<void> Engine::follow(PendingRequest& request, unsigned status, const char* location) {
  Request& next = request.request;
  if (request.redirects == next.max_redirections)
    return fail("too many redirects (limit " + std::to_string(next.max_redirections) + ") at " + next.url);
  GUriPtr current = parse_http_uri(next.url);
  GUriPtr target = resolve_http_uri(current.get(), escape_location(location));
  if (!target) return fail("invalid redirect from " + next.url + " to " + location);
  auto address = checked_address(GChars(g_uri_to_string(target.get())).get());
  if (!address) return fail("redirect from " + next.url + " refused: " + address.error().message);
  if (!next.allow_address(*address)) return fail("address not allowed: " + *address);
  if (!follow_redirect(next, status, same_origin(current.get(), target.get()))) request.body.reset();
  next.url = std::move(*address);
  ++request.redirects;
  start_exchange(request);
  return {};
}

Response Engine::response_of(SoupMessage* message, GObjectPtr<GInputStream> body) {
  Response response;
  response.status = static_cast<std::uint16_t>(soup_message_get_status(message));
  const char* reason = soup_message_get_reason_phrase(message);
  response.status_text = reason && *reason ? reason : soup_status_get_phrase(response.status);
  response.url = GChars(g_uri_to_string(soup_message_get_uri(message))).get();
  SoupMessageHeadersIter headers;
  soup_message_headers_iter_init(&headers, soup_message_get_response_headers(message));
  const char *name, *value;
  while (soup_message_headers_iter_next(&headers, &name, &value))
    if (!is_cookie_header(name)) response.headers.emplace_back(name, value);
  response.body = next_body_id_++;
  bodies_.emplace(response.body, std::make_unique<OpenBody>(this, response.body, std::move(body)));
  return response;
}

void Engine::finish(PendingRequest& request, Result<Response> outcome) {
  SendCallback done = std::move(request.done);
  requests_.erase(request.id);
  done(std::move(outcome));
  end_if_stopped();
}

void Engine::read(BodyId id, std::size_t max_bytes, ReadCallback done) {
  auto found = bodies_.find(id);
  if (found == bodies_.end()) return done(fail("no body " + std::to_string(id) + " (unknown, finished or cancelled)"));
  OpenBody& body = *found->second;
  if (body.done) return done(fail("a read of body " + std::to_string(id) + " is already in progress"));
  if (max_bytes == 0) return done(fail("a read must ask for at least one byte"));
  // The body's buffer is kept between reads; each piece is copied out at its own size, so that a
  // caller holding pieces holds no more than their bytes.
  std::size_t wanted = std::min(max_bytes, kMaxChunkBytes);
  if (body.buffer.size() < wanted) body.buffer.resize(wanted);
  body.done = std::move(done);
  g_input_stream_read_async(body.stream.get(), body.buffer.data(), wanted, G_PRIORITY_DEFAULT, body.cancellable.get(),
                            on_read, &body);
}

void Engine::on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto& body = *static_cast<OpenBody*>(data);
  GError* raw_error = nullptr;
  gssize size = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &raw_error);
  body.engine->read_finished(body, size, GErrorPtr(raw_error));
}

void Engine::read_finished(OpenBody& body, gssize size, GErrorPtr error) {
  ReadCallback done = std::move(body.done);
  BodyId id = body.id;
  if (size > 0) {
    bool closing = body.cancelled || stopping_;  // the bytes came before the cancellation took hold
    done(BodyChunk{Bytes(body.buffer.begin(), body.buffer.begin() + size), false});
    if (closing) {
      bodies_.erase(id);
      end_if_stopped();
    }
    return;
  }
  Result<BodyChunk> outcome = BodyChunk{};
  if (error && !body.cancelled)
    outcome = fail(std::string(error->message) + " (body " + std::to_string(id) + ")");
  else
    outcome->end = true;
  bodies_.erase(id);
  done(std::move(outcome));
  end_if_stopped();
}

void Engine::cancel_body(BodyId id) {
  auto found = bodies_.find(id);
  if (found == bodies_.end()) return;
  OpenBody& body = *found->second;
  if (body.done) {
    body.cancelled = true;
    g_cancellable_cancel(body.cancellable.get());
  } else {
    bodies_.erase(found);
  }
}

void Engine::stop(std::move_only_function<void()> stopped) {
  stopping_ = true;
  stopped_ = std::move(stopped);
  std::vector<RequestId> request_ids;
  for (const auto& [id, request] : requests_) request_ids.push_back(id);
  for (RequestId id : request_ids) cancel(id);
  std::vector<BodyId> body_ids;
  for (const auto& [id, body] : bodies_) body_ids.push_back(id);
  for (BodyId id : body_ids) cancel_body(id);
  cookies_->save_pending();
  end_if_stopped();
}

void Engine::end_if_stopped() {
  if (stopping_ && requests_.empty() && bodies_.empty() && stopped_) std::exchange(stopped_, {})();
}

}  // namespace weft::http
