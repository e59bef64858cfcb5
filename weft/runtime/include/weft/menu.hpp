#pragma once
// Native menus: items with an id, separators, and a menu made from an ordered list of them. A menu
// is a description; the tray icon turns it into widgets and reports the chosen item's id.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "weft/result.hpp"

namespace weft {

class App;

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;  // GTK syntax, e.g. "<Control>q"

  // Fails for an empty id or an accelerator that does not parse.
  static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                 std::optional<std::string> accelerator);
};

struct MenuSeparator {};

using MenuEntry = std::variant<MenuItem, MenuSeparator>;

class Menu {
 public:
  // The entries in the order they are shown. Fails when two items share an id, since the id is
  // all a menu event names.
  static Result<Menu> with_items(std::vector<MenuEntry> entries);

  const std::vector<MenuEntry>& entries() const { return entries_; }

 private:
  std::vector<MenuEntry> entries_;
};

// The user chose the item with this id.
struct MenuEvent {
  std::string id;
};

// Runs on the main thread.
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

}  // namespace weft
