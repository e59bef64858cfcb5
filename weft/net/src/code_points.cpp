#include "net/code_points.hpp"

namespace weft::http {

std::u32string decode_utf8(std::string_view text, std::vector<std::size_t>* offsets) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (offsets) offsets->push_back(i);
    const Utf8Step step = next_utf8(text.substr(i));
    out.push_back(step.code_point);
    i += step.length;
  }
  if (offsets) offsets->push_back(text.size());
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

}  // namespace weft::http
