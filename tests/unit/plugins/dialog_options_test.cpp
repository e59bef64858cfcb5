/*
 * Tests how JSON requests for message boxes and file dialogs are parsed into MessageOptions and
 * FileDialogOptions, and how file extensions become case-insensitive glob patterns. describe
 * flattens a MessageOptions into "dismissed: role=label ...", so a single string checks both what
 * dismissing the box answers and the button order.
 */
#include <gtest/gtest.h>

#include "dialog/dialog_options.hpp"

namespace {

using namespace weft::plugins::dialog;
using weft::Json;

std::string describe(const MessageOptions& options) {
  std::string text = std::string(role_name(options.dismissed)) + ":";
  for (const Button& button : options.buttons) text += std::string(" ") + role_name(button.role) + "=" + button.label;
  return text;
}

// Built-in labels carry a mnemonic underscore. Given labels have each underscore doubled
// ("Delete_it" becomes "Delete__it") so they show literally. Dismissing answers cancel or no when
// that button exists, otherwise ok. okLabel and cancelLabel relabel a named set but are ignored
// when buttons is an object.
TEST(MessageOptionsTest, ButtonSetsLabelsAndWhatDismissingAnswers) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"message": "m"})", "ok: ok=_OK"},
      {R"({"message": "m", "buttons": "ok-cancel"})", "cancel: cancel=_Cancel ok=_OK"},
      {R"({"message": "m", "buttons": "yes-no"})", "no: no=_No yes=_Yes"},
      {R"({"message": "m", "buttons": {"yes": "Delete_it", "no": "Keep"}})", "no: no=Keep yes=Delete__it"},
      {R"({"message": "m", "buttons": {"ok": "Save"}})", "ok: ok=Save"},
      {R"({"message": "m", "buttons": "ok-cancel", "okLabel": "Go", "cancelLabel": "Stop"})",
       "cancel: cancel=Stop ok=Go"},
      {R"({"message": "m", "buttons": {"ok": "A", "cancel": "B"}, "okLabel": "ignored"})", "cancel: cancel=B ok=A"},
  };
  for (const auto& [json, expected] : cases) {
    auto options = MessageOptions::from_json(Json::parse(json));
    ASSERT_TRUE(options) << json << ": " << options.error().message;
    EXPECT_EQ(describe(*options), expected) << json;
  }
}

// A request fails on a wrong value type, an unknown kind, a set name that is not known, or an
// empty label.
TEST(MessageOptionsTest, MalformedRequestsFail) {
  for (const char* json : {R"({"message": 1})", R"({"message": "m", "kind": "question"})",
                           R"({"message": "m", "buttons": "yes"})", R"({"message": "m", "buttons": 3})",
                           R"({"message": "m", "buttons": {"ok": ""}})", R"({"message": "m", "title": []})"})
    EXPECT_FALSE(MessageOptions::from_json(Json::parse(json))) << json;
}

// Each letter becomes a bracket pair of its two cases, while digits and dots are copied as they
// are ("7z" gives "*.7[zZ]"). A lone "*" passes through. Empty text, slashes, and text already
// containing glob characters are refused.
TEST(FileDialogOptionsTest, ExtensionsMatchWhateverTheirCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"png", "*.[pP][nN][gG]"}, {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"}, {"7z", "*.7[zZ]"}, {"*", "*"}};
  for (const auto& [extension, pattern] : cases) EXPECT_EQ(extension_pattern(extension), pattern);
  for (const char* bad : {"", "a/b", "*.png", "p?g", "[ab]"}) EXPECT_FALSE(extension_pattern(bad)) << bad;
}

// directory defaults to false when absent. Filters must be an array whose entries have a non-empty
// extensions list, and multiple must be a boolean.
TEST(FileDialogOptionsTest, ReadsFiltersAndSwitches) {
  auto options = FileDialogOptions::from_json(Json::parse(
      R"({"title": "Export", "defaultPath": "/tmp/a.csv", "multiple": true,
          "filters": [{"name": "Tables", "extensions": ["csv", "tsv"]}]})"));
  ASSERT_TRUE(options);
  EXPECT_EQ(options->title, "Export");
  EXPECT_EQ(options->default_path, "/tmp/a.csv");
  EXPECT_TRUE(options->multiple);
  EXPECT_FALSE(options->directory);
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].patterns, (std::vector<std::string>{"*.[cC][sS][vV]", "*.[tT][sS][vV]"}));
  for (const char* json : {R"({"filters": {}})", R"({"filters": [{"name": "x"}]})",
                           R"({"filters": [{"name": "x", "extensions": []}]})", R"({"multiple": "yes"})"})
    EXPECT_FALSE(FileDialogOptions::from_json(Json::parse(json))) << json;
}

}  // namespace
