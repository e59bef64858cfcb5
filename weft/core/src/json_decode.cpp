#include "weft/json_decode.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "weft/utf8.hpp"

namespace weft {

namespace {

using Members = Json::object_t::Container;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at text[at] (the backslash), or nothing.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

// Replaces every escaped lone surrogate by the escape of U+FFFD, which has the same length.
// Nothing when there is none.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::optional<std::string> repaired;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const auto unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;  // any other escape, "\\" among them, is two characters
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high) {
      const auto next = escaped_unit(text, at + 6);
      if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
        at += 12;
        continue;
      }
    }
    if (high || low) {
      if (!repaired) repaired.emplace(text);
      repaired->replace(at, 6, "\\ufffd");
    }
    at += 6;
  }
  return repaired;
}

// Builds the value while the parser reads it; each object's members are appended as they come.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return put(Json()); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
  bool key(string_t& name) override {
    members(*open_.back()).emplace_back(std::move(name), nullptr);
    return true;
  }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override {
    merge_repeated_keys(members(*open_.back()));
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  Json take() { return std::move(root_); }
  bool too_deep() const { return too_deep_; }

 private:
  static Members& members(Json& object) { return object.get_ref<Json::object_t&>(); }

  // The slot the next value goes to: the root, the last member of an open object, or a new element.
  Json* slot() {
    if (open_.empty()) return &root_;
    Json& parent = *open_.back();
    if (parent.is_object()) return &members(parent).back().second;
    return &parent.get_ref<Json::array_t&>().emplace_back();
  }

  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }

  bool open(Json value) {
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    Json* at = slot();
    *at = std::move(value);
    open_.push_back(at);
    return true;
  }

  // The last value of a repeated key replaces the first, which keeps its place.
  static void merge_repeated_keys(Members& all) {
    if (all.size() < 2) return;
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(all.size());
    std::vector<bool> repeated(all.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
      auto [at, fresh] = first.try_emplace(all[i].first, i);
      if (fresh) continue;
      all[at->second].second = std::move(all[i].second);
      repeated[i] = any = true;
    }
    if (!any) return;
    Members kept;
    kept.reserve(first.size());
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!repeated[i]) kept.emplace_back(all[i].first, std::move(all[i].second));
    all.swap(kept);
  }

  std::size_t max_depth_;
  Json root_;
  std::vector<Json*> open_;
  bool too_deep_ = false;
};

}  // namespace

std::expected<Json, JsonDecodeError> decode_json(std::string_view text, std::size_t max_depth) {
  std::string lossy;
  if (!is_utf8(text)) text = lossy = utf8_lossy(text);
  const std::optional<std::string> repaired = without_lone_surrogates(text);
  if (repaired) text = *repaired;
  Builder builder(max_depth);
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true))
    return std::unexpected(builder.too_deep() ? JsonDecodeError::TooDeep : JsonDecodeError::NotJson);
  return builder.take();
}

}  // namespace weft
