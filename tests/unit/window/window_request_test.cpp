#include <gtest/gtest.h>

#include <string>

#include "weft/config.hpp"
#include "weft/window_request.hpp"

namespace {

constexpr const char* kOrigin = "weft://localhost";

TEST(WindowLabel, AllowedCharactersOnly) {
  for (const char* label : {"main", "window-3-1700000000000", "a/b:c_d", "X9"}) {
    EXPECT_TRUE(weft::check_window_label(label)) << label;
  }
  for (const char* label : {"", "with space", "dot.ted", "ümlaut", "tab\t", "semi;colon"}) {
    EXPECT_FALSE(weft::check_window_label(label)) << label;
  }
}

TEST(LocalPageAddress, RelativePathsBecomePagesOfOurScheme) {
  struct Case {
    const char* url;
    const char* address;
  };
  for (const Case& c : {Case{"index.html", "weft://localhost/index.html"},
                        Case{"/test/page.html?x=a:b#f", "weft://localhost/test/page.html?x=a:b#f"},
                        Case{"weft://localhost/index.html", "weft://localhost/index.html"},
                        Case{"sub/../page.html", "weft://localhost/sub/../page.html"}}) {
    auto address = weft::local_page_address(c.url, kOrigin);
    ASSERT_TRUE(address) << c.url << ": " << address.error().message;
    EXPECT_EQ(*address, c.address);
  }
}

TEST(LocalPageAddress, EveryOtherAddressIsRefused) {
  for (const char* url : {"", "https://example.com/", "http://localhost/index.html", "file:///etc/passwd",
                          "javascript:alert(1)", "data:text/html,hi", "//example.com/page.html", "weft://localhost",
                          "weft://otherhost/index.html", "WEFT://localhost/index.html", "about:blank"}) {
    auto address = weft::local_page_address(url, kOrigin);
    EXPECT_FALSE(address) << url << " -> " << address.value_or("");
  }
}

TEST(WindowOptions, CamelCaseKeysFillTheRecordAndOthersKeepDefaults) {
  auto config = weft::WindowConfig::from_json({{"label", "window-1"},
                                               {"url", "a.html"},
                                               {"title", "Second"},
                                               {"width", 640},
                                               {"height", 480.5},
                                               {"minWidth", 320},
                                               {"maxHeight", nullptr},
                                               {"decorations", false},
                                               {"alwaysOnTop", true},
                                               {"userAgent", "UA"},
                                               {"theme", "dark"},
                                               {"titleBarStyle", "overlay"}});
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->label, "window-1");
  EXPECT_EQ(config->url, "a.html");
  EXPECT_EQ(config->title, "Second");
  EXPECT_EQ(config->width, 640);
  EXPECT_EQ(config->height, 480.5);
  EXPECT_EQ(config->min_width, 320);
  EXPECT_FALSE(config->max_height);
  EXPECT_FALSE(config->decorations);
  EXPECT_TRUE(config->always_on_top);
  EXPECT_EQ(config->user_agent, "UA");
  EXPECT_EQ(config->theme, "dark");
  const weft::WindowConfig defaults;
  EXPECT_EQ(config->resizable, defaults.resizable);
  EXPECT_EQ(config->visible, defaults.visible);
  EXPECT_FALSE(config->x);
}

TEST(WindowOptions, WrongTypesAndValuesAreErrors) {
  for (const weft::Json& options :
       {weft::Json::array(), weft::Json{{"width", "800"}}, weft::Json{{"width", 0}}, weft::Json{{"minHeight", -1}},
        weft::Json{{"visible", 1}}, weft::Json{{"title", nullptr}}, weft::Json{{"label", 5}},
        weft::Json{{"theme", "blue"}}, weft::Json{{"minWidth", 900}, {"maxWidth", 800}}}) {
    EXPECT_FALSE(weft::WindowConfig::from_json(options)) << options.dump();
  }
  EXPECT_TRUE(weft::WindowConfig::from_json({{"x", -20}, {"y", 0}}));
}

}  // namespace
