#pragma once
// Which command-line argument counts as a deep link for the plug-in, and which schemes it knows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft/json.hpp"
#include "weft/result.hpp"

namespace weft::plugins::deep_link {

// The scheme in lower case (schemes are case-insensitive) when text is a URL scheme: a letter,
// then letters, digits, "+", "-" or ".".
std::optional<std::string> scheme_name(std::string_view text);

// The schemes of the plug-in's settings {"desktop": {"schemes": ["..."]}}, in lower case. No
// settings, or no "desktop" entry, means no schemes.
Result<std::vector<std::string>> schemes_from_settings(const Json& settings);

// The link that a launch carries: present when the command line holds exactly one argument after
// the program path and that argument parses as an absolute URL whose scheme is one of `schemes`.
// The link is that argument byte for byte: nothing is decoded or normalised (a "%" that starts no
// escape is accepted in the path, query and fragment).
std::optional<std::string> launch_link(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

}  // namespace weft::plugins::deep_link
