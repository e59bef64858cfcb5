#include "weft/call_message.hpp"

#include "weft/json_decode.hpp"

namespace weft {

namespace {

constexpr std::size_t kMaxDepth = 64;
// The call object and its args object around the arguments' own nesting.
constexpr std::size_t kMaxMessageDepth = kMaxDepth + 3;

std::string dump(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool too_deep(const Json& value, std::size_t depth = 0) {
  if (depth > kMaxDepth) return true;
  if (value.is_structured())
    for (const auto& member : value)
      if (too_deep(member, depth + 1)) return true;
  return false;
}

// The values in the tree, counting up to one past the bound.
std::size_t count_values(const Json& value, std::size_t counted = 0) {
  ++counted;
  if (value.is_structured())
    for (const auto& member : value) {
      if (counted > kMaxCallValues) break;
      counted = count_values(member, counted);
    }
  return counted;
}

}  // namespace

std::expected<CallMessage, CallDecodeError> decode_call(std::string_view text) {
  auto decoded = decode_json(text, kMaxMessageDepth);
  if (!decoded && decoded.error() == JsonDecodeError::TooDeep)
    return std::unexpected(CallDecodeError{nullptr, "malformed call: nested too deep"});
  if (!decoded || !decoded->is_object()) return std::unexpected(CallDecodeError{nullptr, "malformed call"});
  Json& call = *decoded;
  CallMessage message;
  if (auto id = call.find("id"); id != call.end() && (id->is_number() || id->is_string()))
    message.id = *id;
  else
    return std::unexpected(CallDecodeError{nullptr, "malformed call: no id"});
  auto family = call.find("family");
  auto command = call.find("command");
  if (family == call.end() || command == call.end() || !family->is_string() || !command->is_string())
    return std::unexpected(CallDecodeError{message.id, "malformed call: family and command must be texts"});
  message.family = family->get<std::string>();
  message.command = command->get<std::string>();
  auto args = call.find("args");
  if (args == call.end() || args->is_null())
    message.args = Json::object();
  else if (args->is_object())
    message.args = std::move(*args);
  else
    return std::unexpected(CallDecodeError{message.id, "malformed call: args must be an object"});
  if (too_deep(message.args)) return std::unexpected(CallDecodeError{message.id, "malformed call: nested too deep"});
  if (count_values(message.args) > kMaxCallValues)
    return std::unexpected(
        CallDecodeError{message.id, "the call holds too many values: at most " + std::to_string(kMaxCallValues)});
  return message;
}

std::optional<RelayedCall> split_relayed(std::string_view message) {
  const auto first = message.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = message.find('\n', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return RelayedCall{message.substr(0, first), message.substr(first + 1, second - first - 1),
                     message.substr(second + 1)};
}

std::string encode_ok(const Json& id, const Json& value) { return dump({{"id", id}, {"ok", true}, {"value", value}}); }

std::string encode_bytes(const Json& id, std::string_view token) {
  return dump({{"id", id}, {"ok", true}, {"bytes", token}});
}

std::string encode_error(const Json& id, std::string_view message) {
  return dump({{"id", id}, {"ok", false}, {"error", message}});
}

}  // namespace weft
