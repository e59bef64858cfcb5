#pragma once
// The state behind the plug-in's five commands: the HTTP client, the compiled address patterns,
// and the requests and bodies that pages hold, each with the label of the window that opened it so
// that they end with the window. Every member may be called from any thread and answers through
// the call's reply without blocking; answers may come later, from the client's thread.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "http/http_client.hpp"
#include "net/address_scope.hpp"
#include "net/body_pump.hpp"
#include "weft/commands.hpp"

namespace weft::http {

class FetchService {
 public:
  explicit FetchService(std::unique_ptr<HttpClient> client);
  FetchService(const FetchService&) = delete;
  FetchService& operator=(const FetchService&) = delete;
  ~FetchService();

  void fetch(Invocation call);
  void send(Invocation call);
  void read_body(Invocation call);
  void cancel(Invocation call);
  void cancel_body(Invocation call);

  // Cancels every request and body that pages of the window left open (the window closed, or its
  // page was replaced and nothing can read them any more).
  void release_window(const std::string& window);
  // Ends every request and body and stops the client (its cookies are saved); later calls fail.
  void close();

 private:
  struct OpenBody {
    std::shared_ptr<BodyPump> pump;
    std::string window;
  };

  // Runs `use` with the client unless it has stopped. The client's members only queue work, so the
  // lock is held briefly, and never while the client's thread waits for it (see close()).
  template <class Use>
  bool with_client(Use&& use);
  void open_body(BodyId id, std::string window);
  std::shared_ptr<BodyPump> find_body(BodyId id);
  std::shared_ptr<BodyPump> forget_body(BodyId id);
  void forget_request(RequestId id);

  std::mutex client_mutex_;
  std::unique_ptr<HttpClient> client_;
  PatternCache patterns_;
  std::mutex open_mutex_;
  std::unordered_map<RequestId, std::string> requests_;
  std::unordered_map<BodyId, OpenBody> bodies_;
};

}  // namespace weft::http
