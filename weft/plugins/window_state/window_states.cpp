#include "window_state/window_states.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "weft/json.hpp"

namespace weft::plugins::window_state {

namespace {

// X11 keeps window coordinates and sizes in 16 bits; anything outside is a damaged file.
constexpr int kMaxCoordinate = 32767;
constexpr int kMinVisible = 64;

std::optional<int> coordinate(const Json& entry, const char* key, int low) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  const std::int64_t value = found->get<std::int64_t>();
  if (value < low || value > kMaxCoordinate) return std::nullopt;
  return static_cast<int>(value);
}

// An entry is taken whole or not at all: a field of the wrong type makes the entry unusable.
std::optional<WindowState> parse_entry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowState state;
  for (auto [key, into] : {std::pair{"maximized", &state.maximized}, std::pair{"visible", &state.visible},
                           std::pair{"decorated", &state.decorated}, std::pair{"fullscreen", &state.fullscreen}}) {
    auto found = entry.find(key);
    if (found == entry.end()) continue;
    if (!found->is_boolean()) return std::nullopt;
    *into = found->get<bool>();
  }
  const bool has_size = entry.contains("width") || entry.contains("height");
  const bool has_position = entry.contains("x") || entry.contains("y");
  if (has_size) {
    auto width = coordinate(entry, "width", 1);
    auto height = coordinate(entry, "height", 1);
    if (!width || !height) return std::nullopt;
    state.size = Size{*width, *height};
  }
  if (has_position) {
    auto x = coordinate(entry, "x", -kMaxCoordinate);
    auto y = coordinate(entry, "y", -kMaxCoordinate);
    if (!x || !y) return std::nullopt;
    state.position = Point{*x, *y};
  }
  return state;
}

// Reads the file in one pass without building the whole document (a document object looks its keys
// up one by one, which takes time quadratic in their number). Each entry is gathered as a small
// object of the fields that parse_entry reads, so the rules for an entry stay in one place.
class StateReader {
 public:
  using Entry = WindowStates::Entry;

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(Json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(value); }
  bool string(Json::string_t& value) { return scalar(std::move(value)); }
  bool binary(Json::binary_t&) { return scalar(nullptr); }

  bool start_object(std::size_t) {
    ++depth_;
    if (depth_ == 2) {
      entry_ = Json::object();
      in_entry_ = true;
    } else if (depth_ == 3) {
      mark_field_unusable();
    }
    return true;
  }
  bool end_object() {
    if (depth_ == 2) {
      found_.emplace_back(label_, parse_entry(entry_));
      in_entry_ = false;
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    ++depth_;
    if (depth_ == 1) return false;  // the file is not an object
    if (depth_ == 2)
      found_.emplace_back(label_, std::nullopt);
    else if (depth_ == 3)
      mark_field_unusable();
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool key(Json::string_t& key) {
    if (depth_ == 1)
      label_ = std::move(key);
    else if (depth_ == 2)
      field_ = std::move(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // The usable entries in the order of their last mention; a label's last mention counts.
  std::vector<Entry> take() {
    std::vector<Entry> entries;
    std::unordered_set<std::string_view> seen;
    for (auto found = found_.rbegin(); found != found_.rend(); ++found) {
      if (!seen.insert(found->first).second || !found->second) continue;
      entries.emplace_back(found->first, *found->second);
    }
    std::ranges::reverse(entries);
    return entries;
  }

 private:
  static bool is_entry_field(std::string_view key) {
    for (std::string_view field : {"maximized", "visible", "decorated", "fullscreen", "width", "height", "x", "y"})
      if (key == field) return true;
    return false;
  }

  template <typename Value>
  bool scalar(Value&& value) {
    if (depth_ == 0) return false;  // the file is not an object
    if (depth_ == 1)
      found_.emplace_back(label_, std::nullopt);
    else if (depth_ == 2 && in_entry_ && is_entry_field(field_))
      entry_[field_] = Json(std::forward<Value>(value));
    return true;
  }

  // A field whose value is an object or an array makes the entry unusable, as any wrong type does.
  void mark_field_unusable() {
    if (in_entry_ && is_entry_field(field_)) entry_[field_] = Json::array();
  }

  int depth_ = 0;
  bool in_entry_ = false;  // inside the object of an entry (depth 2)
  std::string label_;
  std::string field_;
  Json entry_;
  std::vector<std::pair<std::string, std::optional<WindowState>>> found_;
};

long long distance_squared(const Rect& area, Point centre) {
  const long long dx = std::clamp(centre.x, area.x, area.x + area.width) - centre.x;
  const long long dy = std::clamp(centre.y, area.y, area.y + area.height) - centre.y;
  return dx * dx + dy * dy;
}

int overlap(int start, int length, int area_start, int area_length) {
  return std::min(start + length, area_start + area_length) - std::max(start, area_start);
}

}  // namespace

void merge(WindowState& into, const WindowState& from, std::uint32_t flags) {
  if (flags & kSize) into.size = from.size;
  if (flags & kPosition) into.position = from.position;
  if (flags & kMaximized) into.maximized = from.maximized;
  if (flags & kVisible) into.visible = from.visible;
  if (flags & kDecorations) into.decorated = from.decorated;
  if (flags & kFullscreen) into.fullscreen = from.fullscreen;
}

WindowState& WindowStates::operator[](std::string_view label) {
  auto found = std::ranges::find(entries_, label, &Entry::first);
  if (found == entries_.end()) return entries_.emplace_back(std::string(label), WindowState{}).second;
  std::rotate(found, found + 1, entries_.end());
  return entries_.back().second;
}

const WindowState* WindowStates::find(std::string_view label) const {
  auto found = std::ranges::find(entries_, label, &Entry::first);
  return found == entries_.end() ? nullptr : &found->second;
}

void WindowStates::forget_closed(std::size_t keep, const std::function<bool(std::string_view)>& in_use) {
  // Walks from the most recent, moving what stays towards the end, so the order holds.
  std::size_t closed = 0;
  auto kept_end = entries_.rbegin();
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (!in_use(entry->first) && closed++ >= keep) continue;
    if (entry != kept_end) *kept_end = std::move(*entry);
    ++kept_end;
  }
  entries_.erase(entries_.begin(), kept_end.base());
}

WindowStates parse_states(std::string_view text) {
  StateReader reader;
  if (!Json::sax_parse(text, &reader)) return {};
  return WindowStates(reader.take());
}

bool is_temporary_of(std::string_view name, std::string_view file_name) {
  constexpr std::size_t kRandomPart = 6;
  if (name.size() != file_name.size() + 1 + kRandomPart || !name.starts_with(file_name) ||
      name[file_name.size()] != '.')
    return false;
  return std::ranges::all_of(name.substr(file_name.size() + 1), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string serialize_states(const WindowStates& states) {
  Json root = Json::object();
  for (const auto& [label, state] : states) {
    Json entry = Json::object();
    if (state.size) {
      entry["width"] = state.size->width;
      entry["height"] = state.size->height;
    }
    if (state.position) {
      entry["x"] = state.position->x;
      entry["y"] = state.position->y;
    }
    entry["maximized"] = state.maximized;
    entry["visible"] = state.visible;
    entry["decorated"] = state.decorated;
    entry["fullscreen"] = state.fullscreen;
    root[label] = std::move(entry);
  }
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Point keep_on_screen(Point position, Size size, std::span<const Rect> work_areas) {
  if (work_areas.empty()) return position;
  const int need_x = std::min(kMinVisible, size.width);
  const int need_y = std::min(kMinVisible, size.height);
  for (const Rect& area : work_areas) {
    if (overlap(position.x, size.width, area.x, area.width) >= need_x &&
        overlap(position.y, size.height, area.y, area.height) >= need_y)
      return position;
  }
  const Point centre{position.x + size.width / 2, position.y + size.height / 2};
  const Rect& nearest =
      *std::ranges::min_element(work_areas, {}, [&](const Rect& area) { return distance_squared(area, centre); });
  return Point{std::clamp(position.x, nearest.x, nearest.x + std::max(0, nearest.width - size.width)),
               std::clamp(position.y, nearest.y, nearest.y + std::max(0, nearest.height - size.height))};
}

}  // namespace weft::plugins::window_state
