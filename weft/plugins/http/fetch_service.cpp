#include "http/fetch_service.hpp"

#include <utility>
#include <vector>

#include "net/fetch_wire.hpp"

namespace weft::http {

namespace {

// Each read of the connection asks for up to this much; the pump keeps at most kReadAheadBytes
// buffered beyond what the page has taken.
constexpr std::size_t kReadPieceBytes = 1024 * 1024;
constexpr std::size_t kReadAheadBytes = 8 * 1024 * 1024;

constexpr const char* kStopped = "the HTTP client has stopped";

}  // namespace

FetchService::FetchService(std::unique_ptr<HttpClient> client) : client_(std::move(client)) {}

FetchService::~FetchService() { close(); }

template <class Use>
bool FetchService::with_client(Use&& use) {
  std::lock_guard lock(client_mutex_);
  if (!client_) return false;
  use(*client_);
  return true;
}

void FetchService::close() {
  std::unique_ptr<HttpClient> client;
  {
    std::lock_guard lock(client_mutex_);
    client = std::move(client_);
  }
  // The client answers what is pending while it stops; those callbacks find no client any more and
  // start nothing new. The lock is not held here, since they take it.
  client.reset();
}

void FetchService::fetch(Invocation call) {
  auto request = request_from_wire(call.args);
  if (!request) return call.reply.error(request.error().message);
  // Checked here first so that every address outside the scope is refused with the same words,
  // whatever else may be wrong with it; the client checks it again, and each redirect target.
  AddressScope scope = AddressScope::of(call.scope, patterns_);
  if (!scope.admits(request->url)) return call.reply.error("address not allowed: " + request->url);
  request->allow_address = [scope = std::move(scope)](std::string_view url) { return scope.admits(url); };
  Result<RequestId> created = fail(kStopped);
  with_client([&](HttpClient& client) { created = client.create(std::move(*request)); });
  if (!created) return call.reply.error(created.error().message);
  {
    std::lock_guard lock(open_mutex_);
    requests_.emplace(*created, call.window);
  }
  call.reply.ok(*created);
}

void FetchService::send(Invocation call) {
  auto id = id_from_wire(call.args);
  if (!id) return call.reply.error(id.error().message);
  SendCallback done = [this, id = *id, window = call.window,
                       reply = std::move(call.reply)](Result<Response> response) mutable {
    bool still_wanted;
    {
      std::lock_guard lock(open_mutex_);
      still_wanted = requests_.erase(id) > 0;
    }
    if (!response) return reply.error(response.error().message);
    if (!still_wanted) {
      // Cancelled (by the page or its window closing) after the answer was on its way.
      with_client([&](HttpClient& client) { client.cancel_body(response->body); });
      return reply.error("request cancelled");
    }
    open_body(response->body, std::move(window));
    reply.ok(response_to_wire(*response));
  };
  if (!with_client([&](HttpClient& client) { client.send(*id, std::move(done)); })) done(fail(kStopped));
}

void FetchService::read_body(Invocation call) {
  auto id = id_from_wire(call.args);
  if (!id) return call.reply.error(id.error().message);
  auto pump = find_body(*id);
  if (!pump) return call.reply.error("no body " + std::to_string(*id) + " (unknown, finished or cancelled)");
  pump->take([this, id = *id, reply = std::move(call.reply)](Result<BodyPiece> piece) mutable {
    if (piece && *piece) return reply.bytes(std::move(**piece));
    forget_body(id);
    if (!piece) return reply.error(piece.error().message);
    reply.ok(nullptr);
  });
}

void FetchService::cancel(Invocation call) {
  auto id = id_from_wire(call.args);
  if (!id) return call.reply.error(id.error().message);
  forget_request(*id);
  with_client([&](HttpClient& client) { client.cancel(*id); });
  call.reply.ok(nullptr);
}

void FetchService::cancel_body(Invocation call) {
  auto id = id_from_wire(call.args);
  if (!id) return call.reply.error(id.error().message);
  if (auto pump = forget_body(*id)) pump->close();
  with_client([&](HttpClient& client) { client.cancel_body(*id); });
  call.reply.ok(nullptr);
}

void FetchService::release_window(const std::string& window) {
  std::vector<RequestId> requests;
  std::vector<std::pair<BodyId, std::shared_ptr<BodyPump>>> bodies;
  {
    std::lock_guard lock(open_mutex_);
    std::erase_if(requests_, [&](const auto& entry) {
      if (entry.second != window) return false;
      requests.push_back(entry.first);
      return true;
    });
    std::erase_if(bodies_, [&](const auto& entry) {
      if (entry.second.window != window) return false;
      bodies.emplace_back(entry.first, entry.second.pump);
      return true;
    });
  }
  for (const auto& body : bodies) body.second->close();
  with_client([&](HttpClient& client) {
    for (RequestId id : requests) client.cancel(id);
    for (const auto& body : bodies) client.cancel_body(body.first);
  });
}

void FetchService::open_body(BodyId id, std::string window) {
  auto pump = BodyPump::create(
      [this, id](ReadCallback done) {
        return with_client([&](HttpClient& client) { client.read_body(id, kReadPieceBytes, std::move(done)); });
      },
      kReadAheadBytes);
  std::lock_guard lock(open_mutex_);
  bodies_.emplace(id, OpenBody{std::move(pump), std::move(window)});
}

std::shared_ptr<BodyPump> FetchService::find_body(BodyId id) {
  std::lock_guard lock(open_mutex_);
  auto found = bodies_.find(id);
  return found == bodies_.end() ? nullptr : found->second.pump;
}

std::shared_ptr<BodyPump> FetchService::forget_body(BodyId id) {
  std::lock_guard lock(open_mutex_);
  auto found = bodies_.find(id);
  if (found == bodies_.end()) return nullptr;
  auto pump = std::move(found->second.pump);
  bodies_.erase(found);
  return pump;
}

void FetchService::forget_request(RequestId id) {
  std::lock_guard lock(open_mutex_);
  requests_.erase(id);
}

}  // namespace weft::http
