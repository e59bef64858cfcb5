#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "window_state/window_states.hpp"

namespace {

using namespace weft::plugins::window_state;

TEST(WindowStates, RoundTripKeepsEveryKindOfState) {
  WindowStates states;
  states["main"] = WindowState{Size{1200, 800}, Point{-20, 40}, true, false, false, true};
  states["window-1"] = WindowState{Size{640, 480}, std::nullopt, false, true, true, false};
  EXPECT_EQ(parse_states(serialize_states(states)), states);
}

TEST(WindowStates, DamagedTextMeansNoEntryOrDropsTheBadEntry) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"", {}},
      {"{\"main\": {\"width\": 10", {}},
      {"[1, 2]", {}},
      {"{\"main\": 5}", {}},
      {"{\"main\": {\"width\": \"10\", \"height\": 10}}", {}},
      {"{\"main\": {\"width\": 10}}", {}},                 // half a size
      {"{\"main\": {\"width\": 0, \"height\": 10}}", {}},  // no window is 0 wide
      {"{\"main\": {\"x\": 40000, \"y\": 0}}", {}},        // beyond X11 coordinates
      {"{\"main\": {\"maximized\": \"yes\"}}", {}},
      {"{\"main\": {\"width\": 1.5, \"height\": 10}}", {}},
      {"{\"bad\": {\"x\": 1}, \"good\": {\"x\": 1, \"y\": -2}}", {"good"}},
  };
  for (const auto& [text, labels] : cases) {
    std::vector<std::string> found;
    for (const auto& [label, state] : parse_states(text)) found.push_back(label);
    EXPECT_EQ(found, labels) << text;
  }
  EXPECT_EQ(parse_states("{\"good\": {\"x\": 1, \"y\": -2}}").find("good")->position, (Point{1, -2}));
}

TEST(WindowStates, ReadingTakesTheLastMentionAndLooksOnlyAtTheEntriesFields) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"{\"a\": {}, \"b\": {}, \"a\": {\"x\": 1, \"y\": 1}}", {"b", "a"}},
      {"{\"a\": {\"x\": 1, \"y\": 1}, \"a\": 5}", {}},                       // the last mention is unusable
      {"{\"a\": {\"note\": {\"x\": [1, {}]}, \"x\": 1, \"y\": 1}}", {"a"}},  // other fields may hold anything
      {"{\"a\": {\"x\": {\"y\": 1}, \"y\": 1}}", {}},
      {"{\"a\": {\"x\": [1], \"y\": 1}}", {}},
      {"{\"a\": [{\"x\": 1}], \"b\": {}}", {"b"}},
      {"{\"a\": {}} {}", {}},  // trailing text
      {"5", {}},
  };
  for (const auto& [text, labels] : cases) {
    std::vector<std::string> found;
    for (const auto& [label, state] : parse_states(text)) found.push_back(label);
    EXPECT_EQ(found, labels) << text;
  }
  EXPECT_EQ(parse_states("{\"a\": {\"x\": 1, \"y\": 1}, \"a\": {\"width\": 3, \"height\": 4}}").find("a")->size,
            (Size{3, 4}));
}

TEST(WindowStates, ManyLabelsAreReadInOrder) {
  std::string text = "{";
  constexpr int kLabels = 100000;
  for (int i = 0; i < kLabels; ++i) text += "\"window-" + std::to_string(i) + "\": {\"width\": 10, \"height\": 10},";
  text.back() = '}';
  const WindowStates states = parse_states(text);
  ASSERT_EQ(states.size(), std::size_t{kLabels});
  EXPECT_EQ(states.begin()->first, "window-0");
  EXPECT_EQ(std::prev(states.end())->first, "window-99999");
}

TEST(WindowStates, ASaveMovesTheLabelLastAndClosedWindowsAreForgottenOldestFirst) {
  WindowStates states;
  for (const char* label : {"main", "a", "b", "c", "d", "e"}) states[label].maximized = true;
  states["b"].visible = false;  // saved again: now the most recent
  const auto labels = [](const WindowStates& states) {
    std::vector<std::string> all;
    for (const auto& [label, state] : states) all.push_back(label);
    return all;
  };
  EXPECT_EQ(labels(states), (std::vector<std::string>{"main", "a", "c", "d", "e", "b"}));
  EXPECT_EQ(labels(parse_states(serialize_states(states))), labels(states));

  states.forget_closed(2, [](std::string_view label) { return label == "main" || label == "c"; });
  EXPECT_EQ(labels(states), (std::vector<std::string>{"main", "c", "e", "b"}));
  EXPECT_FALSE(states.find("b")->visible);
  states.forget_closed(0, [](std::string_view label) { return label == "main"; });
  EXPECT_EQ(labels(states), (std::vector<std::string>{"main"}));
  states.forget_closed(5, [](std::string_view) { return false; });
  EXPECT_EQ(labels(states), (std::vector<std::string>{"main"}));
}

TEST(WindowStates, TemporariesOfTheFile) {
  const std::pair<const char*, bool> cases[] = {
      {".window-state.json.Ab3xY9", true},  {".window-state.json.000000", true},
      {".window-state.json.Ab3xY", false},  {".window-state.json.Ab3xY90", false},
      {".window-state.json.Ab-xY9", false}, {".window-state.jsonXAb3xY9", false},
      {".window-state.json", false},        {"x.window-state.json.Ab3xY9", false},
  };
  for (const auto& [name, temporary] : cases) EXPECT_EQ(is_temporary_of(name, ".window-state.json"), temporary) << name;
}

TEST(WindowStates, MissingFieldsKeepTheDefaults) {
  const WindowState state = *parse_states("{\"main\": {}}").find("main");
  EXPECT_EQ(state, WindowState{});
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.decorated);
}

TEST(WindowStates, MergeCopiesOnlyTheFlaggedKinds) {
  const WindowState from{Size{1, 2}, Point{3, 4}, true, false, false, true};
  WindowState into;
  merge(into, from, kSize | kFullscreen);
  EXPECT_EQ(into, (WindowState{Size{1, 2}, std::nullopt, false, true, true, true}));
  merge(into, from, kAllStates);
  EXPECT_EQ(into, from);
}

TEST(WindowStates, KeepOnScreenPullsBackOnlyWhatCannotBeGrabbed) {
  const std::vector<Rect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    Point at;
    Size size;
    Point expected;
  };
  const Case cases[] = {
      {{100, 100}, {800, 600}, {100, 100}},     // well inside
      {{2000, 50}, {800, 600}, {2000, 50}},     // on the second monitor
      {{-736, 100}, {800, 600}, {-736, 100}},   // 64 pixels still show on the left
      {{-737, 100}, {800, 600}, {0, 100}},      // 63 do not
      {{100, 1016}, {800, 600}, {100, 1016}},   // the top strip still shows
      {{100, 1030}, {800, 600}, {100, 480}},    // hanging below the screen
      {{5000, 4000}, {800, 600}, {2400, 424}},  // far right and below: the nearest monitor is the second
      {{-5000, -5000}, {800, 600}, {0, 0}},
      {{10, 10}, {4000, 3000}, {10, 10}},  // larger than every monitor but on one
      {{-3990, 10}, {4000, 3000}, {0, 0}},
      {{1930, 5}, {30, 20}, {1930, 5}},  // a small window needs only to show whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_on_screen(c.at, c.size, two), c.expected) << c.at.x << "," << c.at.y;
  }
  EXPECT_EQ(keep_on_screen({5000, 5000}, {10, 10}, {}), (Point{5000, 5000}));
}

}  // namespace
