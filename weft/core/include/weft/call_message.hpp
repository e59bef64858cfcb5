#pragma once
// The text form of one page call as the bridge carries it: {"id", "family", "command", "args"}.
#include <optional>
#include <string>
#include <string_view>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft {

struct CallMessage {
  Json id;  // echoed in the answer; a number or text chosen by the page
  std::string family;
  std::string command;
  Json args;  // always an object
};

// Never throws; decodes in time linear in the text's length (see json_decode.hpp: lone surrogates and
// bytes that are not UTF-8 become U+FFFD). Malformed text, a missing id, family or command that are not texts, or args
// that are not an object give an error (with the id when one could be read). What the arguments of one call may hold:
// JSON values (objects, arrays and the values in them). A command that runs on the main thread frees its arguments
// there, and that takes time by their number.
inline constexpr std::size_t kMaxCallValues = std::size_t{1} << 16;

struct CallDecodeError {
  Json id;
  std::string message;
};
std::expected<CallMessage, CallDecodeError> decode_call(std::string_view text);

// What the bridge's script world posts for one call: the calling frame's address, a newline, the
// frame's id (a random text that the bridge's world of the frame draws once per document), a newline,
// then the page's call text. Neither a serialised address nor the id holds a newline, so the page's
// text cannot reach into them. Nothing when a newline is missing.
struct RelayedCall {
  std::string_view frame_url;
  std::string_view frame;
  std::string_view call_text;
};
std::optional<RelayedCall> split_relayed(std::string_view message);

// The answers the bridge sends back.
std::string encode_ok(const Json& id, const Json& value);
std::string encode_bytes(const Json& id, std::string_view token);
std::string encode_error(const Json& id, std::string_view message);

}  // namespace weft
