// Semantic versions: MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.METADATA], ordered by the precedence rules
// of semantic versioning 2.0.0 (build metadata never takes part in the order).
#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "weft/config.hpp"

namespace weft {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Problem with one core number, or empty when it is valid.
std::string number_problem(std::string_view part) {
  if (!is_numeric(part)) return "\"" + std::string(part) + "\" is not a number";
  if (part.size() > 1 && part[0] == '0') return "\"" + std::string(part) + "\" has a leading zero";
  return {};
}

// Problem with a dot-separated list of identifiers, or empty when it is valid. Numeric identifiers of
// the pre-release part may not have leading zeros; build metadata may.
std::string identifiers_problem(std::string_view list, bool numeric_without_leading_zero, const char* what) {
  for (std::string_view id : split_dots(list)) {
    if (id.empty()) return std::string(what) + " has an empty identifier";
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return std::string(what) + " identifier \"" + std::string(id) + "\" has a character other than [0-9A-Za-z-]";
    if (numeric_without_leading_zero && is_numeric(id) && id.size() > 1 && id[0] == '0')
      return std::string(what) + " identifier \"" + std::string(id) + "\" has a leading zero";
  }
  return {};
}

// Numeric identifiers without leading zeros compare by length first, then digit by digit; this
// orders numbers of any size without overflow.
int compare_numeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return (c > 0) - (c < 0);
}

int compare_identifier(std::string_view a, std::string_view b) {
  bool a_num = is_numeric(a), b_num = is_numeric(b);
  if (a_num && b_num) return compare_numeric(a, b);
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
  int c = a.compare(b);
  return (c > 0) - (c < 0);
}

int compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  auto left = split_dots(a), right = split_dots(b);
  for (size_t i = 0; i < left.size() && i < right.size(); ++i)
    if (int c = compare_identifier(left[i], right[i])) return c;
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  auto invalid = [&](const std::string& why) {
    return fail("\"" + std::string(text) + "\" is not a semantic version: " + why);
  };
  std::string_view rest = text;
  SemVer version;

  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (auto problem = identifiers_problem(version.build, false, "build metadata"); !problem.empty())
      return invalid(problem);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (auto problem = identifiers_problem(version.pre, true, "pre-release"); !problem.empty()) return invalid(problem);
  }

  auto core = split_dots(rest);
  if (core.size() != 3) return invalid("expected MAJOR.MINOR.PATCH");
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    if (auto problem = number_problem(core[i]); !problem.empty()) return invalid(problem);
    auto [end, ec] = std::from_chars(core[i].data(), core[i].data() + core[i].size(), *numbers[i]);
    if (ec != std::errc{}) return invalid("\"" + std::string(core[i]) + "\" is too large");
  }
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

int compare(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return compare_pre_release(a.pre, b.pre);
}

}  // namespace weft
