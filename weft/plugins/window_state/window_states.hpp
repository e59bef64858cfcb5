#pragma once
// The window-state file: what is kept of each window between runs, keyed by window label, and the
// rule that brings a restored window back onto a monitor. No GTK here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft::plugins::window_state {

// Which kinds of state a save or a restore covers (a bit set; pages pass the number).
enum StateFlag : std::uint32_t {
  kSize = 1,
  kPosition = 2,
  kMaximized = 4,
  kVisible = 8,
  kDecorations = 16,
  kFullscreen = 32,
  kAllStates = 63,
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// One window's state. Size and position are those of the window when it is neither maximised
// nor full screen, in logical pixels; either may be unknown.
struct WindowState {
  std::optional<Size> size;
  std::optional<Point> position;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The states by window label, in the order in which they were last saved, oldest first. The file
// keeps that order across runs, and the states of closed windows are forgotten oldest first.
class WindowStates {
 public:
  using Entry = std::pair<std::string, WindowState>;

  WindowStates() = default;

  // The state of `label`, made the most recently saved one; a new label starts with the defaults.
  WindowState& operator[](std::string_view label);
  const WindowState* find(std::string_view label) const;
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }

  // Keeps the states of the `keep` most recently saved labels for which `in_use` is false (windows
  // that are closed and that the configuration does not declare) and forgets older ones.
  void forget_closed(std::size_t keep, const std::function<bool(std::string_view)>& in_use);

  friend bool operator==(const WindowStates&, const WindowStates&) = default;

 private:
  friend WindowStates parse_states(std::string_view text);
  explicit WindowStates(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  std::vector<Entry> entries_;
};

// Copies the kinds of state that `flags` names from `from` into `into`.
void merge(WindowState& into, const WindowState& from, std::uint32_t flags);

// Reads the file's text, in time linear in its length. Never fails: text that is not a JSON object
// gives no entries, and an entry whose fields have the wrong type or an impossible size or position
// is left out, so a damaged file means the windows' defaults. Of a label given twice the last counts.
WindowStates parse_states(std::string_view text);

// Whether `name` is a temporary of the file `file_name` as the file is replaced: the file name, a dot
// and six letters or digits (a crash between writing and renaming leaves one behind).
bool is_temporary_of(std::string_view name, std::string_view file_name);

// The file's text: {"label": {"width", "height", "x", "y", "maximized", "visible", "decorated",
// "fullscreen"}, ...}, size and position only where known, labels in the order of `states`.
std::string serialize_states(const WindowStates& states);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where to put a window of `size` that was last at `position`, given the work areas of the
// monitors: where it was when enough of it lies on one monitor to grab it (64 pixels each way,
// or all of it if it is smaller), else moved into the work area of the monitor nearest to it,
// as far as it fits. With no monitor at all the position stays.
Point keep_on_screen(Point position, Size size, std::span<const Rect> work_areas);

}  // namespace weft::plugins::window_state
