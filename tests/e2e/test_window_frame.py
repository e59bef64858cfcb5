"""The frame of the frameless main window under a window manager: the title bar drags the window,
a double press maximises and restores it, the borders resize it, the start page's buttons drive it,
and a close request goes to the page that listens for it."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, wait_for, wait_for_page  # noqa: E402
from window_desktop import WindowManagerTest, geometry, invoke, ok, settle, xdotool  # noqa: E402
from x11 import send_close_request  # noqa: E402

SCREEN = (1920, 1080)


class Frame(WindowManagerTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")
        self.wid = self.program.window_id("Brenox")
        wait_for(lambda: invoke(self.program, "window", "is_focused") == {"ok": True}, what="the focused window")

    def geometry(self):
        return geometry(self.desktop, self.wid)

    def wait_geometry(self, expected, what):
        return wait_for(lambda: self.geometry() == expected or None, what=f"{what}: {expected}, is {self.geometry()}")

    def center_of(self, selector):
        """The element's middle in window pixels (page pixels times the zoom)."""
        x, y, inner = self.program.eval("const r = document.querySelector(%s).getBoundingClientRect();"
                                        "return [r.left + r.width / 2, r.top + r.height / 2, innerWidth];"
                                        % json.dumps(selector))
        zoom = self.geometry()[2] / inner
        return round(x * zoom), round(y * zoom)

    def click(self, selector):
        x, y = self.center_of(selector)
        xdotool(self.desktop, "mousemove", "--window", self.wid, x, y, "click", 1)

    def press_and_move(self, start, offset, steps=10):
        """Presses the main button at a point of the window, moves the pointer by offset, releases."""
        x0, y0, _, _ = self.geometry()
        sx, sy = x0 + start[0], y0 + start[1]
        xdotool(self.desktop, "mousemove", sx, sy, "mousedown", 1)
        settle(0.4)  # the page's start_dragging arrives while the button is down
        for i in range(1, steps + 1):
            xdotool(self.desktop, "mousemove", sx + offset[0] * i // steps, sy + offset[1] * i // steps)
            time.sleep(0.03)
        xdotool(self.desktop, "mouseup", 1)

    def title_bar_point(self):
        x, _ = self.center_of(".titlebar-name")
        return x // 2, 18

    def test_dragging_the_title_bar_moves_the_window(self):
        x, y, w, h = self.geometry()
        self.press_and_move(self.title_bar_point(), (200, 100))
        self.wait_geometry((x + 200, y + 100, w, h), "moved window")
        self.assertEqual(ok(self.program, "window", "inner_position"), {"x": x + 200, "y": y + 100})
        # The page saw the whole press: a button still answers the next click.
        self.click("#maximize")
        wait_for(lambda: ok(self.program, "window", "is_maximized"), what="maximised by the button after a drag")

    def test_a_quick_click_on_the_title_bar_does_not_move_the_window(self):
        before = self.geometry()
        x, y = self.title_bar_point()
        xdotool(self.desktop, "mousemove", "--window", self.wid, x, y, "click", 1)
        settle(0.5)
        xdotool(self.desktop, "mousemove", before[0] + 600, before[1] + 500)
        settle(0.5)
        self.assertEqual(self.geometry(), before)

    def test_double_press_on_the_title_bar_maximises_and_restores(self):
        before = self.geometry()
        for maximised, expected in [(True, (0, 0) + SCREEN), (False, before)]:
            x, y = self.title_bar_point()
            xdotool(self.desktop, "mousemove", "--window", self.wid, x, y, "click", "--repeat", 2, "--delay", 100, 1)
            self.wait_geometry(expected, "after a double press")
            self.assertEqual(ok(self.program, "window", "is_maximized"), maximised)

    def test_a_press_on_a_title_bar_button_does_not_drag(self):
        before = self.geometry()
        x, y = self.center_of("#zoom-reset")
        self.press_and_move((x, y), (150, 150))
        settle(0.5)
        self.assertEqual(self.geometry(), before)

    def test_borders_resize_the_window(self):
        x, y, w, h = self.geometry()
        self.press_and_move((w - 2, h // 2), (120, 0))
        self.wait_geometry((x, y, w + 120, h), "wider window")
        self.press_and_move((w + 120 - 2, h - 2), (-300, -300))
        # The window cannot get smaller than its minimum size, 800 x 600.
        self.wait_geometry((x, y, w - 180, 600), "window at its minimum height")

    def test_buttons_minimise_maximise_restore_and_hide(self):
        before = self.geometry()
        self.click("#maximize")
        self.wait_geometry((0, 0) + SCREEN, "maximised window")
        wait_for(lambda: self.program.eval("return document.getElementById('maximize').title") == "Restore",
                 what="the restore button")
        self.click("#maximize")
        self.wait_geometry(before, "restored window")
        self.assertFalse(ok(self.program, "window", "is_maximized"))

        self.click("#fullscreen")
        self.wait_geometry((0, 0) + SCREEN, "full-screen window")
        self.assertTrue(ok(self.program, "window", "is_fullscreen"))
        self.click("#fullscreen")
        self.wait_geometry(before, "window out of full screen")

        self.click("#minimize")
        wait_for(lambda: ok(self.program, "window", "is_minimized"), what="minimised window")
        self.assertEqual(self.desktop.x("xprop", "-id", self.wid, "WM_STATE").count("Iconic"), 1)
        xdotool(self.desktop, "windowactivate", self.wid)
        wait_for(lambda: not ok(self.program, "window", "is_minimized"), what="window back from the taskbar")

        self.click("#close")
        wait_for(lambda: not ok(self.program, "window", "is_visible"), what="hidden window")
        self.assertIsNone(self.program.proc.poll())
        self.assertEqual(self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Brenox$").split(), [])
        ok(self.program, "window", "show")
        self.program.window_id("Brenox")

    def test_zoom_buttons(self):
        width = lambda: self.program.eval("return window.innerWidth")  # noqa: E731
        self.assertEqual(width(), 1200)
        for button, expected in [("#zoom-in", 1091), ("#zoom-in", 1000), ("#zoom-out", 1091), ("#zoom-reset", 1200)]:
            self.click(button)
            wait_for(lambda: abs(width() - expected) <= 1 or None, what=f"page width {expected} after {button}")


class Focus(WindowManagerTest):
    def test_focus_moves_between_windows(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        wid = program.window_id("Brenox")
        wait_for(lambda: invoke(program, "window", "is_focused") == {"ok": True}, what="the focused window")
        program.eval("""
            window.seen = [];
            for (const name of ['weft://focus', 'weft://blur'])
              await window.__WEFT_IPC__.listen(name, (e) => window.seen.push(e.event));
            return null""")
        ok(program, "webview", "create_webview_window", {"label": "window-1", "url": "test/blank.html"})
        wait_for(lambda: program.eval("return window.seen") == ["weft://blur"], what="the blur event")
        self.assertFalse(ok(program, "window", "is_focused"))
        self.assertTrue(ok(program, "window", "is_focused", {"label": "window-1"}))
        xdotool(self.desktop, "windowactivate", wid)
        wait_for(lambda: program.eval("return window.seen") == ["weft://blur", "weft://focus"], what="the focus event")


class CloseRequest(WindowManagerTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def test_the_start_page_hides_its_window_on_a_close_request(self):
        wid = self.program.window_id("Brenox")
        send_close_request(self.desktop.display, wid)
        wait_for(lambda: not ok(self.program, "window", "is_visible"), what="hidden main window")
        self.assertIsNone(self.program.proc.poll())
        self.assertEqual(self.program.control({"op": "windows"}), ["main"])

    def test_a_window_without_listener_closes_and_one_with_a_listener_decides(self):
        ok(self.program, "webview", "create_webview_window", {"label": "window-1", "url": "test/blank.html",
                                                               "title": "Second"})
        wait_for_page(self.program, "/test/blank.html", "window-1")
        self.program.eval("window.gone = []; await window.__WEFT_IPC__.listen('weft://destroyed', "
                          "(e) => window.gone.push(e.payload.label)); return null")
        # A listener that keeps the window open: the native side does not close it.
        self.program.eval("window.asked = 0; await window.__WEFT_IPC__.listen('weft://close-requested', "
                          "() => { window.asked += 1; }); return null", "window-1")
        send_close_request(self.desktop.display, self.program.window_id("Second"))
        wait_for(lambda: self.program.eval("return window.asked", "window-1") == 1, what="the close request")
        ok(self.program, "window", "close", window="window-1")
        wait_for(lambda: self.program.eval("return window.asked", "window-1") == 2, what="the close command")
        self.assertTrue(ok(self.program, "window", "is_visible", {"label": "window-1"}))

        # Without a listener the window goes, and other pages hear of it.
        self.program.eval("location.reload(); return null", "window-1")
        wait_for_page(self.program, "/test/blank.html", "window-1")
        send_close_request(self.desktop.display, self.program.window_id("Second"))
        wait_for(lambda: self.program.control({"op": "windows"}) == ["main"], what="the second window to close")
        wait_for(lambda: self.program.eval("return window.gone") == ["window-1"], what="the destroyed event")
        self.assertIsNone(self.program.proc.poll())


if __name__ == "__main__":
    main()
