#include "weft/glob.hpp"

namespace weft {

namespace {

constexpr std::size_t kEnd = std::string_view::npos;

// A path is walked component by component; a cursor is the offset where a component starts, or
// kEnd past the last one. "" is one empty component, "/a" the components "" and "a".
std::string_view component_at(std::string_view text, std::size_t at) {
  auto slash = text.find('/', at);
  return text.substr(at, slash == kEnd ? kEnd : slash - at);
}

std::size_t next_component(std::string_view text, std::size_t at) {
  auto slash = text.find('/', at);
  return slash == kEnd ? kEnd : slash + 1;
}

bool is_any_depth(std::string_view text, std::size_t at) { return at != kEnd && component_at(text, at) == "**"; }

}  // namespace

// Both matchers use the same greedy walk with one back-track point: on a mismatch the most recent
// wildcard takes one more element and matching resumes after it. With only "match anything"
// wildcards and single-element tokens this finds a match whenever one exists.

bool glob_match_label(std::string_view pattern, std::string_view label) {
  std::size_t p = 0, s = 0;
  std::size_t star = kEnd, star_from = 0;
  while (s < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_from = s;
    } else if (p < pattern.size() && pattern[p] == label[s]) {
      ++p;
      ++s;
    } else if (star != kEnd) {
      p = star;
      s = ++star_from;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool glob_match_path(std::string_view pattern, std::string_view path) {
  std::size_t p = 0, s = 0;
  bool any_depth = false;
  std::size_t resume_p = kEnd, resume_s = kEnd;
  while (s != kEnd) {
    if (is_any_depth(pattern, p)) {
      any_depth = true;
      resume_p = p = next_component(pattern, p);
      resume_s = s;
    } else if (p != kEnd && glob_match_label(component_at(pattern, p), component_at(path, s))) {
      p = next_component(pattern, p);
      s = next_component(path, s);
    } else if (any_depth) {
      p = resume_p;
      s = resume_s = next_component(path, resume_s);
    } else {
      return false;
    }
  }
  while (is_any_depth(pattern, p)) p = next_component(pattern, p);
  return p == kEnd;
}

}  // namespace weft
