// The bridge's decoding of a page call and the authority's decision on it: no crash, and nothing is
// admitted that the resolved command set does not grant to a local page of a matching window.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenox/grants.hpp"
#include "weft/call_message.hpp"
#include "weft/glob.hpp"

namespace {

const weft::Authority& authority() {
  static const weft::Authority instance = brenox::build_authority();
  return instance;
}

bool granted(const weft::Authority& authority, std::string_view family, std::string_view command,
             std::string_view label) {
  const auto& allowed = authority.command_set().allowed;
  for (const auto& [key, entries] : allowed) {
    if (key.family != family || key.command != command) continue;
    for (const auto& entry : entries)
      for (const auto& pattern : entry.windows)
        if (weft::glob_match_label(pattern.text(), label)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input: one byte of flags, a window label up to the first newline, then the call's text.
  if (size == 0) return 0;
  const bool local = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto newline = rest.find('\n');
  const std::string_view label = rest.substr(0, newline == std::string_view::npos ? 0 : newline);
  const std::string_view text = newline == std::string_view::npos ? rest : rest.substr(newline + 1);

  auto call = weft::decode_call(text);
  if (!call) {
    (void)weft::encode_error(call.error().id, call.error().message);
    return 0;
  }
  (void)weft::encode_ok(call->id, call->args);
  weft::Caller caller{label, label, local, local ? "weft://localhost/index.html" : "https://app.brenox.com/"};
  auto admitted = authority().admit_command(call->family, call->command, caller);
  if (admitted && !call->family.empty()) {
    if (!local || !granted(authority(), call->family, call->command, label)) std::abort();
    (void)authority().admitted_scope(*admitted);
  }
  return 0;
}
