"""The window family's reading commands answer the real geometry, monitors, pointer and state of the
X11 window; its events follow the window; commands reach another window by label."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, main, wait_for, wait_for_page, window_geometry  # noqa: E402
from window_desktop import geometry, invoke, ok, xdotool  # noqa: E402

MONITOR = {"name": "screen", "position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080},
           "scaleFactor": 1, "workArea": {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080}}}


class Reading(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")
        self.wid = self.program.window_id("Brenox")

    def read(self, command, args=None, window="main"):
        return ok(self.program, "window", command, args, window)

    def test_geometry_is_the_x_windows(self):
        xdotool(self.desktop, "windowmove", self.wid, 130, 70)
        wait_for(lambda: geometry(self.desktop, self.wid)[:2] == (130, 70), what="the moved window")
        x, y, width, height = geometry(self.desktop, self.wid)
        for command, expected in [("inner_position", {"x": x, "y": y}), ("outer_position", {"x": x, "y": y}),
                                  ("inner_size", {"width": width, "height": height}),
                                  ("outer_size", {"width": width, "height": height}), ("scale_factor", 1)]:
            self.assertEqual(self.read(command), expected, command)
        self.assertEqual(ok(self.program, "webview", "webview_size"), {"width": width, "height": height})
        self.assertEqual(ok(self.program, "webview", "webview_position"), {"x": 0, "y": 0})

    def test_monitors_and_pointer(self):
        self.assertEqual(self.read("available_monitors"), [MONITOR])
        self.assertEqual(self.read("current_monitor"), MONITOR)
        self.assertIn(self.read("primary_monitor"), (MONITOR, None))
        self.assertEqual(self.read("monitor_from_point", {"x": 1919, "y": 10}), MONITOR)
        self.assertIsNone(self.read("monitor_from_point", {"x": 1920, "y": 10}))
        self.assertIsNone(self.read("monitor_from_point", {"x": -1, "y": 10}))
        xdotool(self.desktop, "mousemove", 321, 234)
        wait_for(lambda: self.read("cursor_position") == {"x": 321, "y": 234}, what="the pointer's position")

    def test_state_of_the_frameless_main_window(self):
        expected = {"title": "Brenox", "theme": "light", "get_all_windows": ["main"], "is_decorated": False,
                    "is_resizable": True, "is_maximizable": True, "is_minimizable": True, "is_closable": True,
                    "is_visible": True, "is_enabled": True, "is_always_on_top": False, "is_maximized": False,
                    "is_minimized": False, "is_fullscreen": False}
        self.assertEqual({command: self.read(command) for command in expected}, expected)
        for command in ("activity_name", "scene_identifier"):
            self.assertEqual(invoke(self.program, "window", command),
                             {"error": f"window.{command} is not available on Linux"})

    def test_commands_reach_a_window_by_label(self):
        self.program.control({"op": "open", "label": "window-1", "url": "test/blank.html"})
        wait_for_page(self.program, "/test/blank.html", "window-1")
        self.assertEqual(self.read("title", {"label": "main"}, window="window-1"), "Brenox")
        self.assertEqual(self.read("title", window="window-1"), "window-1")
        self.assertEqual(sorted(self.read("get_all_windows")), ["main", "window-1"])
        self.assertEqual(invoke(self.program, "window", "title", {"label": "nowhere"}),
                         {"error": "no window labelled nowhere"})
        ok(self.program, "window", "hide", {"label": "window-1"})
        self.assertFalse(self.read("is_visible", {"label": "window-1"}))

    def test_start_dragging_needs_the_button_down(self):
        self.assertIn("error", invoke(self.program, "window", "start_dragging"))
        self.assertEqual(invoke(self.program, "window", "set_fullscreen", {"value": "yes"}),
                         {"error": "set_fullscreen needs value: true or false"})

    def test_events_follow_the_window(self):
        self.program.eval("""
            window.seen = [];
            for (const name of ['weft://resize', 'weft://move'])
              await window.__WEFT_IPC__.listen(name, (e) => window.seen.push([e.event, e.payload]));
            return null""")
        xdotool(self.desktop, "windowsize", self.wid, 1000, 700)
        xdotool(self.desktop, "windowmove", self.wid, 40, 30)
        wait_for(lambda: ["weft://move", {"x": 40, "y": 30}] in self.program.eval("return window.seen"),
                 what="the move event")
        self.assertIn(["weft://resize", {"width": 1000, "height": 700}], self.program.eval("return window.seen"))


class Scaled(DesktopTest):
    def test_physical_pixels_at_scale_two(self):
        program = self.start(GDK_SCALE=2)
        wait_for_page(program, "/index.html")
        wid = program.window_id("Brenox")
        self.assertEqual(window_geometry(self.desktop, wid), (2400, 1600))
        self.assertEqual(ok(program, "window", "scale_factor"), 2)
        self.assertEqual(ok(program, "window", "inner_size"), {"width": 2400, "height": 1600})
        self.assertEqual(program.eval("return [innerWidth, devicePixelRatio]"), [1200, 2])
        xdotool(self.desktop, "windowmove", wid, 200, 100)
        wait_for(lambda: ok(program, "window", "inner_position") == {"x": 200, "y": 100}, what="the moved window")
        monitor = ok(program, "window", "current_monitor")
        self.assertEqual((monitor["scaleFactor"], monitor["size"]), (2, {"width": 1920, "height": 1080}))


if __name__ == "__main__":
    main()
