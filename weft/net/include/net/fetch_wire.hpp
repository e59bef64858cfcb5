#pragma once
// The JSON forms of the plug-in's commands (documented in docs/bridge.md, section "HTTP"):
//
//   fetch             {clientConfig: {method, url, headers: [[name, value], ...], data: bytes | null,
//                      connectTimeout?: ms, maxRedirections?: n}}          -> request id
//   fetch_send        {rid: request id}  -> {status, statusText, url, headers, rid: body id}
//   fetch_read_body   {rid: body id}     -> bytes (never empty), or null at the end of the body
//   fetch_cancel      {rid: request id}  -> null
//   fetch_cancel_body {rid: body id}     -> null
//
// Header names, values and the status text travel as byte strings (see byte_string.hpp).
#include <cstdint>

#include "net/http_types.hpp"
#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::http {

// The request of a `fetch` call, without its address check (which the caller adds).
Result<Request> request_from_wire(const Json& args);

// The `rid` argument of the other four commands.
Result<std::uint64_t> id_from_wire(const Json& args);

// The answer of `fetch_send`.
Json response_to_wire(const Response& response);

}  // namespace weft::http
