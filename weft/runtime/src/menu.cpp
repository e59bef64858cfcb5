#include "weft/menu.hpp"

#include <gtk/gtk.h>

#include <set>

namespace weft {

Result<MenuItem> MenuItem::create(std::string id, std::string text, bool enabled,
                                  std::optional<std::string> accelerator) {
  if (id.empty()) return fail("a menu item needs an id");
  if (accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator->c_str(), &key, &modifiers);
    if (key == 0) return fail("menu item " + id + ": invalid accelerator \"" + *accelerator + "\"");
  }
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<Menu> Menu::with_items(std::vector<MenuEntry> entries) {
  std::set<std::string, std::less<>> ids;
  for (const MenuEntry& entry : entries) {
    const auto* item = std::get_if<MenuItem>(&entry);
    if (item && !ids.insert(item->id).second) return fail("the menu has two items with the id " + item->id);
  }
  Menu menu;
  menu.entries_ = std::move(entries);
  return menu;
}

}  // namespace weft
