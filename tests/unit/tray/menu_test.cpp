// Menu items and menus: what makes them invalid.
#include <gtest/gtest.h>

#include "weft/menu.hpp"

namespace {

TEST(MenuItem, RefusesAnEmptyIdAndAcceleratorsThatDoNotParse) {
  struct Case {
    const char* id;
    std::optional<std::string> accelerator;
    const char* error;  // null: valid
  } cases[] = {
      {"quit", std::nullopt, nullptr},
      {"quit", "<Control>q", nullptr},
      {"quit", "<Control><Shift>F5", nullptr},
      {"", std::nullopt, "a menu item needs an id"},
      {"quit", "<Control>", "menu item quit: invalid accelerator \"<Control>\""},
      {"quit", "Ctrl+Q", "menu item quit: invalid accelerator \"Ctrl+Q\""},
  };
  for (const Case& c : cases) {
    auto item = weft::MenuItem::create(c.id, "Quit", true, c.accelerator);
    if (c.error) {
      ASSERT_FALSE(item) << c.id;
      EXPECT_EQ(item.error().message, c.error);
    } else {
      ASSERT_TRUE(item) << item.error().message;
      EXPECT_EQ(item->accelerator, c.accelerator);
    }
  }
}

TEST(Menu, KeepsTheOrderAndRefusesTwoItemsWithOneId) {
  auto show = *weft::MenuItem::create("show", "Show", true, std::nullopt);
  auto quit = *weft::MenuItem::create("quit", "Quit", false, std::nullopt);
  auto menu = weft::Menu::with_items({show, weft::MenuSeparator{}, quit, weft::MenuSeparator{}});
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->entries().size(), 4u);
  EXPECT_EQ(std::get<weft::MenuItem>(menu->entries()[2]).id, "quit");
  EXPECT_FALSE(std::get<weft::MenuItem>(menu->entries()[2]).enabled);
  EXPECT_TRUE(std::holds_alternative<weft::MenuSeparator>(menu->entries()[3]));

  auto twice = weft::Menu::with_items({show, quit, show});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "the menu has two items with the id show");
}

}  // namespace
