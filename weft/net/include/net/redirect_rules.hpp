#pragma once
// How a request changes when it follows a redirect, as browsers do it.
#include <string>
#include <string_view>

#include "net/http_types.hpp"

namespace weft::http {

// 301, 302, 303, 307 and 308.
bool is_redirect_status(unsigned status);

// 303 turns every method but HEAD into GET; 301 and 302 turn POST into GET (what every browser does
// although the status codes say otherwise); 307 and 308 keep the method and the body.
std::string method_after_redirect(unsigned status, std::string_view method);

// Applies a redirect to the method and headers of the request that is about to follow it: the new
// method; without the headers that describe the body when the method became GET; without
// credentials (Authorization, Proxy-Authorization, Cookie) when the target is another origin.
// Returns whether the body is sent again.
[[nodiscard]] bool follow_redirect(Request& request, unsigned status, bool same_origin);

}  // namespace weft::http
