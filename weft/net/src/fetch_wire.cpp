#include "net/fetch_wire.hpp"

#include <limits>
#include <string>
#include <utility>

#include "net/byte_string.hpp"

namespace weft::http {

namespace {

// A whole number in [0, max], or an error naming the field.
Result<std::uint64_t> whole_number(const Json& value, const char* field, std::uint64_t max) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number >= 0 && number <= static_cast<double>(max) &&
        number == static_cast<double>(static_cast<std::uint64_t>(number)))
      return static_cast<std::uint64_t>(number);
  }
  return fail(std::string(field) + " must be a whole number from 0 to " + std::to_string(max));
}

Result<Headers> headers_from_wire(const Json& list) {
  Headers headers;
  if (list.is_null()) return headers;
  if (!list.is_array()) return fail("headers must be a list of [name, value] pairs");
  for (const Json& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return fail("headers must be a list of [name, value] pairs");
    auto name = byte_string_to_bytes(pair[0].get<std::string>());
    auto value = byte_string_to_bytes(pair[1].get<std::string>());
    if (!name || !value)
      return fail("header " + pair[0].get<std::string>() + ": " + (!name ? name.error() : value.error()).message);
    headers.emplace_back(std::move(*name), std::move(*value));
  }
  return headers;
}

}  // namespace

Result<Request> request_from_wire(const Json& args) {
  auto config = args.find("clientConfig");
  if (config == args.end() || !config->is_object()) return fail("clientConfig must be an object");
  auto member = [&](const char* key) -> const Json& {
    static const Json kAbsent;
    auto found = config->find(key);
    return found == config->end() ? kAbsent : *found;
  };
  Request request;
  if (const Json& method = member("method"); !method.is_null()) {
    if (!method.is_string()) return fail("method must be text");
    request.method = method.get<std::string>();
  }
  const Json& url = member("url");
  if (!url.is_string()) return fail("url must be text");
  request.url = url.get<std::string>();
  auto headers = headers_from_wire(member("headers"));
  if (!headers) return std::unexpected(headers.error());
  request.headers = std::move(*headers);
  if (const Json& data = member("data"); data.is_binary()) {
    request.body = data.get_binary();
  } else if (!data.is_null()) {
    return fail("data must be bytes or null");
  }
  if (const Json& timeout = member("connectTimeout"); !timeout.is_null()) {
    auto milliseconds = whole_number(timeout, "connectTimeout", std::numeric_limits<std::uint32_t>::max());
    if (!milliseconds) return std::unexpected(milliseconds.error());
    request.connect_timeout = std::chrono::milliseconds(*milliseconds);
  }
  if (const Json& limit = member("maxRedirections"); !limit.is_null()) {
    auto redirections = whole_number(limit, "maxRedirections", std::numeric_limits<std::uint32_t>::max());
    if (!redirections) return std::unexpected(redirections.error());
    request.max_redirections = static_cast<std::uint32_t>(*redirections);
  }
  return request;
}

Result<std::uint64_t> id_from_wire(const Json& args) {
  auto rid = args.find("rid");
  if (rid == args.end()) return fail("rid is missing");
  // Ids stay below 2^53, the largest whole number a page's number holds exactly.
  return whole_number(*rid, "rid", (std::uint64_t{1} << 53) - 1);
}

Json response_to_wire(const Response& response) {
  Json headers = Json::array();
  for (const auto& [name, value] : response.headers)
    headers.push_back(Json::array({bytes_to_byte_string(name), bytes_to_byte_string(value)}));
  return Json{{"status", response.status},
              {"statusText", bytes_to_byte_string(response.status_text)},
              {"url", bytes_to_byte_string(response.url)},
              {"headers", std::move(headers)},
              {"rid", response.body}};
}

}  // namespace weft::http
