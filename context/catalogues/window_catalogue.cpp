// The window family's catalogue: the allow/deny pair of each of its 78 commands and a default set
// that admits the 27 reading commands and the title bar's double-press maximize.
#include "catalogue_parts.hpp"
#include "catalogue_rules.hpp"

namespace brenox::catalogues {

void add_window_catalogue(weft::CatalogueMap& map) {
  map.emplace("core:window",
              rule_catalogue(
                  {// reading window state
                   "get_all_windows", "title", "theme", "activity_name", "scene_identifier", "inner_position",
                   "outer_position", "inner_size", "outer_size", "scale_factor", "is_fullscreen", "is_minimized",
                   "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
                   "is_closable", "is_visible", "is_enabled", "is_always_on_top", "current_monitor", "primary_monitor",
                   "monitor_from_point", "available_monitors", "cursor_position",
                   // creating and ending windows
                   "create", "close", "destroy",
                   // showing, focus and stacking
                   "show", "hide", "set_focus", "set_focusable", "set_enabled", "request_user_attention",
                   "set_visible_on_all_workspaces", "set_always_on_top", "set_always_on_bottom",
                   // state and geometry
                   "minimize", "unminimize", "maximize", "unmaximize", "toggle_maximize", "internal_toggle_maximize",
                   "set_fullscreen", "set_simple_fullscreen", "center", "set_position", "set_size", "set_min_size",
                   "set_max_size", "set_size_constraints",
                   // what the user may do with the window
                   "set_resizable", "set_maximizable", "set_minimizable", "set_closable",
                   // decorations and appearance
                   "set_title", "set_decorations", "set_title_bar_style", "set_shadow", "set_effects",
                   "set_background_color", "set_theme", "set_icon", "set_content_protected",
                   // taskbar entry, badge and progress
                   "set_skip_taskbar", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_progress_bar",
                   // the cursor
                   "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
                   "set_ignore_cursor_events",
                   // dragging
                   "start_dragging", "start_resize_dragging"},
                  {"get_all_windows",    "scale_factor",
                   "inner_position",     "outer_position",
                   "inner_size",         "outer_size",
                   "is_fullscreen",      "is_minimized",
                   "is_maximized",       "is_focused",
                   "is_decorated",       "is_resizable",
                   "is_maximizable",     "is_minimizable",
                   "is_closable",        "is_visible",
                   "is_enabled",         "title",
                   "current_monitor",    "primary_monitor",
                   "monitor_from_point", "available_monitors",
                   "cursor_position",    "theme",
                   "is_always_on_top",   "activity_name",
                   "scene_identifier",   "internal_toggle_maximize"}));
}

}  // namespace brenox::catalogues
