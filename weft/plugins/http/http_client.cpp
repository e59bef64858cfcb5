#include "http/http_client.hpp"

#include <pthread.h>

#include <future>
#include <system_error>
#include <utility>

#include "http/http_engine.hpp"
#include "net/request_checks.hpp"

namespace weft::http {

HttpClient::HttpClient() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

Result<std::unique_ptr<HttpClient>> HttpClient::start(ClientOptions options) {
  std::unique_ptr<HttpClient> client(new HttpClient());
  std::promise<Result<void>> started;
  auto outcome = started.get_future();
  try {
    client->thread_ = std::thread([raw = client.get(), options = std::move(options), &started] {
      raw->run(options, [&started](Result<void> ready) { started.set_value(std::move(ready)); });
    });
  } catch (const std::system_error& error) {
    return fail(std::string("cannot start the HTTP client thread: ") + error.what());
  }
  if (Result<void> ready = outcome.get(); !ready) {
    client->thread_.join();
    return std::unexpected(ready.error());
  }
  return client;
}

void HttpClient::run(const ClientOptions& options, std::move_only_function<void(Result<void>)> started) {
  pthread_setname_np(pthread_self(), "weft-http");
  g_main_context_push_thread_default(context_);
  if (auto engine = Engine::create(options)) {
    engine_ = std::move(*engine);
    started({});
    g_main_loop_run(loop_);
    engine_.reset();
    // Let libsoup finish what closing the session queued.
    while (g_main_context_iteration(context_, FALSE)) {
    }
  } else {
    started(std::unexpected(engine.error()));
  }
  g_main_context_pop_thread_default(context_);
}

HttpClient::~HttpClient() {
  if (thread_.joinable()) {
    post([this](Engine& engine) { engine.stop([this] { g_main_loop_quit(loop_); }); });
    thread_.join();
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

Result<RequestId> HttpClient::create(Request request) {
  auto checked = checked_request(std::move(request));
  if (!checked) return std::unexpected(checked.error());
  RequestId id = next_request_id_++;
  post([id, request = std::move(*checked)](Engine& engine) mutable { engine.add(id, std::move(request)); });
  return id;
}

void HttpClient::send(RequestId id, SendCallback done) {
  post([id, done = std::move(done)](Engine& engine) mutable { engine.send(id, std::move(done)); });
}

void HttpClient::read_body(BodyId id, std::size_t max_bytes, ReadCallback done) {
  post(
      [id, max_bytes, done = std::move(done)](Engine& engine) mutable { engine.read(id, max_bytes, std::move(done)); });
}

void HttpClient::cancel(RequestId id) {
  post([id](Engine& engine) { engine.cancel(id); });
}

void HttpClient::cancel_body(BodyId id) {
  post([id](Engine& engine) { engine.cancel_body(id); });
}

// Tasks run in the order they were posted: sources of equal priority are dispatched in the order
// they were attached.
void HttpClient::post(std::move_only_function<void(Engine&)> task) {
  struct Posted {
    HttpClient* client;
    std::move_only_function<void(Engine&)> task;
  };
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        auto* posted = static_cast<Posted*>(data);
        posted->task(*posted->client->engine_);
        return G_SOURCE_REMOVE;
      },
      new Posted{this, std::move(task)}, [](gpointer data) { delete static_cast<Posted*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

}  // namespace weft::http
