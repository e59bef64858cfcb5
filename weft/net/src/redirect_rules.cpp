/*
 * Adjusts a request for following an HTTP redirect: picks the method of the next request and
 * strips headers that no longer apply.
 */
#include "net/redirect_rules.hpp"

#include <glib.h>

#include <algorithm>
#include <initializer_list>

namespace weft::http {

namespace {

void remove_headers(Headers& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& header) {
    return std::ranges::any_of(names, [&](std::string_view name) {
      return header.first.size() == name.size() &&
             g_ascii_strncasecmp(header.first.data(), name.data(), name.size()) == 0;
    });
  });
}

}  // namespace

bool is_redirect_status(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 303 turns every method except GET and HEAD into GET; 301 and 302 turn only POST into GET; 307
// and 308 keep the method. Comparisons are exact, case included.
std::string method_after_redirect(unsigned status, std::string_view method) {
  if (status == 303 && method != "GET" && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  return std::string(method);
}

// Returns whether the body is sent again, which holds exactly when the method stays. A changed
// method drops the headers describing the body; a different origin drops credentials and cookies.
bool follow_redirect(Request& request, unsigned status, bool same_origin) {
  std::string method = method_after_redirect(status, request.method);
  bool keeps_body = method == request.method;
  if (!keeps_body) {
    request.method = std::move(method);
    remove_headers(request.headers, {"content-type", "content-encoding", "content-language", "content-location"});
  }
  if (!same_origin) remove_headers(request.headers, {"authorization", "proxy-authorization", "cookie"});
  return keeps_body;
}

}  // namespace weft::http
