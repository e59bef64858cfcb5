// The frame of frameless windows: the page script of drag regions, moving the window while the
// mouse button is down, and resize borders along the window's edges, handled natively before the
// page sees the mouse.
#include "app_impl.hpp"
#include "weft/resize_edge.hpp"
#include "window_extras.hpp"

namespace weft::page_scripts {
extern const char* const drag_region;
}  // namespace weft::page_scripts

namespace weft {

namespace {

constexpr guint kMainButton = 1;

GdkWindowEdge to_gdk(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::North:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::NorthEast:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::West:
      return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::East:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::SouthWest:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::South:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::SouthEast:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

const char* cursor_name(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest:
      return "nw-resize";
    case ResizeEdge::North:
      return "n-resize";
    case ResizeEdge::NorthEast:
      return "ne-resize";
    case ResizeEdge::West:
      return "w-resize";
    case ResizeEdge::East:
      return "e-resize";
    case ResizeEdge::SouthWest:
      return "sw-resize";
    case ResizeEdge::South:
      return "s-resize";
    case ResizeEdge::SouthEast:
      return "se-resize";
  }
  return "default";
}

// The border under a pointer position of the webview, when the window can be resized by hand.
std::optional<ResizeEdge> border_at(WindowExtras& extras, double x, double y) {
  GtkWindow* window = extras.window;
  if (gtk_window_get_decorated(window) || !gtk_window_get_resizable(window)) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return std::nullopt;
  constexpr auto kFixed = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
  if (gdk_window_get_state(gdk) & kFixed) return std::nullopt;
  int in_x = 0, in_y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(extras.webview), GTK_WIDGET(window), static_cast<int>(x),
                                        static_cast<int>(y), &in_x, &in_y))
    return std::nullopt;
  return resize_edge_at(in_x, in_y, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
}

// Shows a resize cursor over a border; gives the page's cursor back when the pointer leaves it.
void show_border_cursor(WindowExtras& extras, std::optional<ResizeEdge> edge) {
  GdkWindow* view = gtk_widget_get_window(GTK_WIDGET(extras.webview));
  if (!view) return;
  if (edge) {
    if (!extras.on_resize_border) {
      GdkCursor* current = gdk_window_get_cursor(view);
      extras.page_cursor = current ? GDK_CURSOR(g_object_ref(current)) : nullptr;
      extras.on_resize_border = true;
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(view), cursor_name(*edge));
    gdk_window_set_cursor(view, cursor);
    if (cursor) g_object_unref(cursor);
  } else if (extras.on_resize_border) {
    gdk_window_set_cursor(view, extras.page_cursor);
    if (extras.page_cursor) g_object_unref(extras.page_cursor);
    extras.page_cursor = nullptr;
    extras.on_resize_border = false;
  }
}

// Runs before WebKit's own handler: a press on a border resizes the window and never reaches the
// page; every other press is remembered for start_dragging and goes on to the page.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == kMainButton) {
    if (auto edge = border_at(extras, event->x, event->y)) {
      gtk_window_begin_resize_drag(extras.window, to_gdk(*edge), static_cast<int>(event->button),
                                   static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time);
      return GDK_EVENT_STOP;
    }
  }
  if (extras.last_press) gdk_event_free(extras.last_press);
  extras.last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return GDK_EVENT_PROPAGATE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  // While a button is held the page owns the pointer (selecting text, dragging inside the page).
  constexpr auto kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
  const auto edge = (event->state & kButtons) ? std::nullopt : border_at(extras, event->x, event->y);
  show_border_cursor(extras, edge);
  return edge ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer data) {
  show_border_cursor(*static_cast<WindowExtras*>(data), std::nullopt);
  return GDK_EVENT_PROPAGATE;
}

void add_drag_region_script(WebKitWebView* view) {
  const char* local_only[] = {"weft://*/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(page_scripts::drag_region, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace

void set_up_window_frame(WindowExtras& extras) {
  add_drag_region_script(extras.webview);
  g_signal_connect(extras.webview, "button-press-event", G_CALLBACK(on_button_press), &extras);
  g_signal_connect(extras.webview, "motion-notify-event", G_CALLBACK(on_motion), &extras);
  g_signal_connect(extras.webview, "leave-notify-event", G_CALLBACK(on_leave), &extras);
}

Result<void> start_move_drag(WindowExtras& extras) {
  const GdkEvent* press = extras.last_press;
  if (!press || press->button.button != kMainButton)
    return fail("start_dragging needs a press of the main mouse button");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(extras.window));
  if (!gdk) return fail("the window cannot be dragged now");
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &mask);
  // A quick click is over before the page's call arrives; dragging then would grab a released button.
  if (!(mask & GDK_BUTTON1_MASK)) return fail("the main mouse button is no longer down");
  gtk_window_begin_move_drag(extras.window, static_cast<int>(press->button.button),
                             static_cast<int>(press->button.x_root), static_cast<int>(press->button.y_root),
                             press->button.time);
  return {};
}

}  // namespace weft
