#pragma once
// HTTP requests on behalf of the web client: libsoup on a thread of its own, a cookie jar kept on
// disk, redirects followed one by one so that each target passes the request's address check, and
// bodies read piece by piece.
//
// Threading: every member may be called from any thread and returns at once; the work runs on the
// client's thread in the order the calls were made. Callbacks run on the client's thread, exactly
// once each. They must return quickly, must not throw and must not destroy the client; they may
// call the client again (the call is queued) and typically hand their result to another thread.
//
// The flow of one request: create() checks it and gives its id; send() answers the status and
// headers with the id of the body; read_body() is called until it answers the end. cancel() and
// cancel_body() stop a request or a body at any point and free what it holds.
#include <glib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "net/http_types.hpp"
#include "weft/result.hpp"

namespace weft::http {

class Engine;

class HttpClient {
 public:
  // Starts the client's thread, opens the cookie jar and checks that TLS is available.
  static Result<std::unique_ptr<HttpClient>> start(ClientOptions options);

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // Ends every request and body (pending callbacks are answered with a cancellation or the end of
  // the body), saves the cookies and joins the thread. Not to be called from a callback.
  ~HttpClient();

  // Checks the request (method, address, headers, body; see checked_request) and runs its address
  // check on the calling thread. Nothing is sent yet. Fails with a text naming the fault, for a
  // refused address "address not allowed: <address>".
  Result<RequestId> create(Request request);

  // Sends a created request and follows its redirects. `done` gets the response once the final
  // headers are in, or the failure: refused or invalid redirect target, too many redirects, no
  // connection within the connect timeout, TLS or network error, cancellation. Either way the
  // request id is used up.
  void send(RequestId id, SendCallback done);

  // Answers the next piece of the body (at most `max_bytes`, capped at kMaxChunkBytes; whatever
  // arrived, without waiting to fill it) or its end. After the end, an error or cancel_body() the
  // body id names nothing any more. One read at a time per body.
  void read_body(BodyId id, std::size_t max_bytes, ReadCallback done);

  // Stops a request that was created or is being sent; unknown ids are ignored.
  void cancel(RequestId id);
  // Closes a body; a read in flight answers the end. Unknown ids are ignored.
  void cancel_body(BodyId id);

 private:
  HttpClient();
  void run(const ClientOptions& options, std::move_only_function<void(Result<void>)> started);
  void post(std::move_only_function<void(Engine&)> task);

  GMainContext* context_;
  GMainLoop* loop_;
  std::unique_ptr<Engine> engine_;  // made, used and destroyed on the client's thread
  std::atomic<RequestId> next_request_id_{1};
  std::thread thread_;
};

}  // namespace weft::http
