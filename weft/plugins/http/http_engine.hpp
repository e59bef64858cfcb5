#pragma once
// The HTTP client's state and work: the libsoup session with its cookie store, the requests that
// were created and are not answered yet, and the bodies being read. An engine lives on one thread,
// whose thread-default main context runs it; every member is called on that thread only.
#include <libsoup/soup.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

#include "http/cookie_store.hpp"
#include "net/http_types.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/result.hpp"

namespace weft::http {

class Engine {
 public:
  // Fails when TLS is unavailable, the trusted CA file cannot be loaded or the cookie folder cannot
  // be made.
  static Result<std::unique_ptr<Engine>> create(const ClientOptions& options);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Keeps a checked request (see checked_request) under `id` until it is sent or cancelled.
  void add(RequestId id, Request request);
  // Sends the request, following redirects; `done` gets the response once its headers are in.
  // The request is then forgotten: its id no longer names anything.
  void send(RequestId id, SendCallback done);
  // Stops a request: a pending send fails with "request cancelled".
  void cancel(RequestId id);
  // Reads the next bytes of a body, at most `max_bytes`. After the end or an error the body is
  // closed and its id no longer names anything.
  void read(BodyId id, std::size_t max_bytes, ReadCallback done);
  // Closes a body: a pending read answers the end of the body.
  void cancel_body(BodyId id);
  // Ends every request and body (their callbacks are answered) and saves the cookies; `stopped`
  // runs once nothing is in flight any more.
  void stop(std::move_only_function<void()> stopped);

 private:
  struct PendingRequest;
  struct OpenBody;

  Engine(GObjectPtr<SoupSession> session, std::unique_ptr<CookieStore> cookies);

  void start_exchange(PendingRequest& request);
  static void on_sent(GObject* session, GAsyncResult* result, gpointer request);
  void exchange_finished(PendingRequest& request, GObjectPtr<GInputStream> stream, GErrorPtr error);
  Result<void> follow(PendingRequest& request, unsigned status, const char* location);
  Response response_of(SoupMessage* message, GObjectPtr<GInputStream> body);
  void finish(PendingRequest& request, Result<Response> outcome);

  static void on_read(GObject* stream, GAsyncResult* result, gpointer body);
  void read_finished(OpenBody& body, gssize size, GErrorPtr error);
  void end_if_stopped();

  // Declared first so that it goes last: the requests and bodies below hold its messages.
  GObjectPtr<SoupSession> session_;
  std::unique_ptr<CookieStore> cookies_;
  std::unordered_map<RequestId, std::unique_ptr<PendingRequest>> requests_;
  std::unordered_map<BodyId, std::unique_ptr<OpenBody>> bodies_;
  BodyId next_body_id_ = 1;
  bool stopping_ = false;
  std::move_only_function<void()> stopped_;
};

}  // namespace weft::http
