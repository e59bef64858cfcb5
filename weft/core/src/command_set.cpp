#include "weft/command_set.hpp"

namespace weft {

Result<LabelPattern> LabelPattern::parse(std::string_view text) {
  // Labels are never empty, so an empty pattern can only be a slip in the capability.
  if (text.empty()) return fail("a window or webview pattern must not be empty");
  return LabelPattern(std::string(text));
}

std::string_view command_family(std::string_view catalogue_name) {
  constexpr std::string_view kCorePrefix = "core:";
  if (catalogue_name.starts_with(kCorePrefix)) catalogue_name.remove_prefix(kCorePrefix.size());
  return catalogue_name;
}

}  // namespace weft
