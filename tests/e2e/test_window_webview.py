"""Further windows opened by pages through create_webview_window, and the webview commands."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, main, wait_for, wait_for_page, window_geometry  # noqa: E402
from window_desktop import invoke, ok  # noqa: E402


class FurtherWindows(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def test_a_page_opens_a_second_window_whose_page_calls_granted_commands(self):
        label = "window-2-1700000000000"
        self.assertEqual(invoke(self.program, "webview", "create_webview_window", {
            "label": label, "url": "/test/blank.html?from=main", "title": "Second", "width": 640, "height": 480,
            "decorations": False, "minimizable": False, "someOtherPlatformsKey": 1}), {"ok": None})
        wait_for_page(self.program, "/test/blank.html", label)
        self.assertEqual(window_geometry(self.desktop, self.program.window_id("Second")), (640, 480))
        self.assertEqual(ok(self.program, "app", "name", window=label), "Brenox")
        self.assertEqual(ok(self.program, "window", "inner_size", window=label), {"width": 640, "height": 480})
        self.assertEqual(ok(self.program, "window", "is_minimizable", window=label), False)
        self.assertEqual(invoke(self.program, "window", "minimize", window=label),
                         {"error": f"window {label} cannot be minimised"})
        self.assertEqual(ok(self.program, "webview", "get_all_webviews", window=label),
                         [{"label": "main", "windowLabel": "main"}, {"label": label, "windowLabel": label}])
        # A page of the second window opens a third one in turn.
        ok(self.program, "webview", "create_webview_window",
           {"label": "window-3", "url": "weft://localhost/test/blank.html"}, window=label)
        wait_for_page(self.program, "/test/blank.html", "window-3")
        self.assertEqual(ok(self.program, "window", "title", window="window-3"), "Brenox")

    def test_refused_requests(self):
        cases = [
            ({"url": "test/blank.html"}, "create_webview_window needs a label"),
            ({"label": "main"}, "a window labelled main already exists"),
            ({"label": "window 1"}, "may only hold letters, digits"),
            ({"label": "window-1", "url": "https://example.com/"}, "may only load a page of the application"),
            ({"label": "window-1", "url": "file:///etc/passwd"}, "may only load a page of the application"),
            ({"label": "window-1", "url": "//example.com/x"}, "may only load a page of the application"),
            ({"label": "window-1", "width": -5}, "window option width must be positive"),
            ({"label": "window-1", "visible": "yes"}, "window option visible must be true or false"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                answer = invoke(self.program, "webview", "create_webview_window", args)
                self.assertIn(error, answer.get("error", ""))
        self.assertEqual(self.program.control({"op": "windows"}), ["main"])

    def test_zoom(self):
        ok(self.program, "webview", "set_webview_zoom", {"value": 2})
        wait_for(lambda: self.program.eval("return innerWidth") == 600, what="the page at double size")
        for value in (0, -1, 11, "2", None):
            self.assertEqual(invoke(self.program, "webview", "set_webview_zoom", {"value": value}),
                             {"error": "set_webview_zoom needs a value from 0.1 to 10 (1 is normal size)"})
        ok(self.program, "webview", "set_webview_zoom", {"value": 1})
        wait_for(lambda: self.program.eval("return innerWidth") == 1200, what="the page at normal size")

    def test_the_inspector_opens_only_in_debug_builds(self):
        answer = invoke(self.program, "webview", "internal_toggle_devtools")
        self.assertIn(answer, ({"ok": None}, {"error": "the web inspector is only available in debug builds"}))


if __name__ == "__main__":
    main()
