#include "window_state/window_states.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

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

WindowStates parse_states(std::string_view text) {
  WindowStates states;
  const Json root = Json::parse(text, nullptr, false);
  if (!root.is_object()) return states;
  for (const auto& [label, entry] : root.items())
    if (auto state = parse_entry(entry)) states.emplace(label, *state);
  return states;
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
  const Rect& nearest = *std::ranges::min_element(
      work_areas, {}, [&](const Rect& area) { return distance_squared(area, centre); });
  return Point{std::clamp(position.x, nearest.x, nearest.x + std::max(0, nearest.width - size.width)),
               std::clamp(position.y, nearest.y, nearest.y + std::max(0, nearest.height - size.height))};
}

}  // namespace weft::plugins::window_state
