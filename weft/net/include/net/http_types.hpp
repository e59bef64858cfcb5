#pragma once
// The values that go in and out of the HTTP client: a request, its response, a piece of a body.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weft/result.hpp"

namespace weft::http {

using Bytes = std::vector<std::uint8_t>;
using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;
using RequestId = std::uint64_t;
using BodyId = std::uint64_t;

// Says whether the client may contact an address. It receives an absolute http or https address in
// serialised form (ASCII, no user name or password) and runs on the calling thread for the first
// address and on the client thread for every redirect target, so it must be safe to call from both.
using AddressCheck = std::function<bool(std::string_view url)>;

inline constexpr std::uint32_t kDefaultMaxRedirections = 20;
// A read of a body returns at most this many bytes, whatever the caller asks for.
inline constexpr std::size_t kMaxChunkBytes = 16 * 1024 * 1024;

struct Request {
  // Standard methods in any case (sent upper-case); CONNECT, TRACE and TRACK are refused.
  std::string method = "GET";
  // Absolute http or https address in serialised form, as a URL parser writes it (for a page:
  // `new URL(input, base).href`): ASCII, no user name or password.
  std::string url;
  // Sent as given, in order; Host, Content-Length and Transfer-Encoding are set by the client.
  Headers headers;
  // Not allowed with GET and HEAD.
  Bytes body;
  // Time allowed to open the connection (TCP and TLS) to each address contacted; none: the
  // session's own I/O timeout of 60 seconds applies.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // 0: a redirect response is answered as it is. n > 0: up to n redirects are followed; one more
  // fails the request.
  std::uint32_t max_redirections = kDefaultMaxRedirections;
  // Checked on the address before the request is queued and on every redirect target before
  // anything is sent there. Required.
  AddressCheck allow_address;
};

struct Response {
  std::uint16_t status = 0;
  std::string status_text;
  // The address that answered, after redirects.
  std::string url;
  // In the order received, one pair per header line, names as the server wrote them. Set-Cookie
  // lines are kept back: cookies belong to the client's jar, not to the caller.
  Headers headers;
  BodyId body = 0;
};

// One read of a body: some bytes, or the end of the body (no bytes, `end` set).
struct BodyChunk {
  Bytes bytes;
  bool end = false;
};

struct ClientOptions {
  // Folder of the persistent cookie jar (the application's data folder). Created 0700 when missing.
  std::filesystem::path cookie_folder;
  std::string user_agent;
  // Certificate authorities (PEM) trusted instead of the system's roots. Meant for tests against
  // local servers; the program itself leaves it empty and trusts the system's roots.
  std::optional<std::filesystem::path> trusted_ca_file;
};

using SendCallback = std::move_only_function<void(Result<Response>)>;
using ReadCallback = std::move_only_function<void(Result<BodyChunk>)>;

}  // namespace weft::http
