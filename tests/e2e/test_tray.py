"""The tray icon and its menu, driven as a tray host drives them: through the indicator's menu exported
on the session bus. And the program on a machine without any indicator library."""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import BIN, DesktopTest, Program, main, open_page, wait_for, wait_for_page  # noqa: E402
from tray_bus import TrayItem  # noqa: E402
from x11 import send_close_request  # noqa: E402

LIBRARY_NAMES = ["libayatana-appindicator3.so.1", "libappindicator3.so.1", "libayatana-appindicator3.so",
                 "libappindicator3.so"]


def png_rgba(data):
    """Width, height and straight RGBA rows of an 8-bit RGBA, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), header
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, corner = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


def window_icon_rgba(desktop, wid):
    """The window's 32 x 32 _NET_WM_ICON as straight RGBA bytes."""
    text = desktop.x("xprop", "-id", wid, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    icons, pos = {}, 0
    while pos < len(values):
        width, height = values[pos], values[pos + 1]
        icons[(width, height)] = values[pos + 2:pos + 2 + width * height]
        pos += 2 + width * height
    return b"".join(bytes([(p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255]) for p in icons[(32, 32)])


class TrayMenu(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        self.wid = self.program.window_id("Brenox")
        self.tray = TrayItem(self.desktop, self.program.proc.pid)

    def visible(self):
        return "IsViewable" in self.desktop.x("xwininfo", "-id", self.wid)

    def focused(self):
        focus = self.desktop.x("xdotool", "getwindowfocus").strip()
        return focus == self.wid

    def test_menu_icon_and_tooltip(self):
        entries = [props for _, props in self.tray.layout()]
        self.assertEqual([e.get("label") or e.get("type") for e in entries],
                         ["Show Brenox", "Hide", "separator", "Quit"])
        for entry in entries:
            self.assertNotEqual(entry.get("enabled"), "false", entry)
            self.assertNotEqual(entry.get("visible"), "false", entry)
            self.assertNotIn("shortcut", entry)

        props = self.tray.properties()
        self.assertEqual((props["Title"], props["Status"], props["Category"]),
                         ("Brenox", "Active", "ApplicationStatus"))
        folder = os.path.join(self.desktop.runtime, "com.brenox.app")
        self.assertEqual(props["IconThemePath"], folder)
        icon = os.path.join(folder, props["IconName"] + ".png")
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(icon).st_mode), 0o600)
        self.assertEqual(os.listdir(folder), [os.path.basename(icon)])
        with open(icon, "rb") as f:
            width, height, pixels = png_rgba(f.read())
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(pixels, window_icon_rgba(self.desktop, self.wid))

    def test_hide_and_show(self):
        self.tray.click("Hide")
        wait_for(lambda: not self.visible(), 10, what="the window to hide")
        self.tray.click("Hide")  # already hidden: nothing changes, nothing is reported
        self.assertIsNone(self.program.proc.poll())
        self.assertFalse(self.visible())

        self.tray.click("Show Brenox")
        wait_for(self.visible, 10, what="the window to show")
        wait_for(self.focused, 10, what="the window to take the focus")

    def test_show_on_a_visible_window_gives_it_the_focus(self):
        self.program.control({"op": "open", "label": "window-other", "url": "test/blank.html"})
        other = self.program.window_id("window-other")
        self.desktop.x("xdotool", "windowfocus", "--sync", other)
        self.assertFalse(self.focused())
        self.tray.click("Show Brenox")
        wait_for(self.focused, 10, what="the main window to take the focus")
        self.assertTrue(self.visible())

    def test_events_for_no_item_do_nothing(self):
        ids = self.tray.ids_by_label()
        with self.assertRaisesRegex(RuntimeError, "does not refer to a menu item"):
            self.tray.event(max(ids.values()) + 100)
        self.tray.event(ids["Quit"], "hovered")  # not a choice
        self.tray.event(ids["Hide"], "opened")
        self.assertIsNone(self.program.proc.poll())
        self.assertTrue(self.visible())
        self.assertEqual(self.program.control({"op": "windows"}), ["main"])

    def test_quit_ends_with_zero(self):
        self.tray.click("Quit")
        self.assertEqual(self.program.wait(), 0)

    def test_items_without_a_main_window_do_nothing_but_quit(self):
        self.program.control({"op": "open", "label": "window-other", "url": "test/blank.html"})
        self.program.window_id("window-other")
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/blank.html")  # a page that leaves close requests to the shell
        send_close_request(self.desktop.display, self.wid)
        wait_for(lambda: self.program.control({"op": "windows"}) == ["window-other"], 10, what="main to go")
        self.tray.click("Show Brenox")
        self.tray.click("Hide")
        wait_for_page(self.program, "/test/blank.html", "window-other")
        self.assertEqual(self.program.control({"op": "windows"}), ["window-other"])
        self.tray.click("Quit")
        self.assertEqual(self.program.wait(), 0)


class IconFolder(DesktopTest):
    def test_an_existing_folder_is_narrowed_and_a_link_refused(self):
        folder = os.path.join(self.desktop.runtime, "com.brenox.app")
        os.mkdir(folder, 0o755)
        os.chmod(folder, 0o755)
        program = self.start()
        TrayItem(self.desktop, program.proc.pid)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        program.stop()

        elsewhere = tempfile.mkdtemp(dir=self.desktop.home)
        shutil.rmtree(folder)
        os.symlink(elsewhere, folder)
        done = self.desktop.run()
        self.assertEqual(done.returncode, 101, done.stderr)
        self.assertIn(f"Failed to setup app: tray icon: {folder} is not a folder of this user", done.stderr)
        self.assertEqual(os.listdir(elsewhere), [])


class UnwritableRuntimeFolder(DesktopTest):
    def test_the_icon_goes_to_the_cache_folder(self):
        # As after su or sudo -u: the runtime folder is another user's. Root is made to respect that by
        # starting the program without the capabilities that override file permissions.
        runtime = tempfile.mkdtemp(dir=self.desktop.home)
        os.chown(runtime, 65534, 65534)
        os.chmod(runtime, 0o700)
        control = os.path.join(self.desktop.runtime, "control.sock")
        env = self.desktop.env(XDG_RUNTIME_DIR=runtime, WEFT_TEST_CONTROL=control)
        proc = subprocess.Popen(["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--", BIN], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        program = Program(self.desktop, proc, control)
        self.addCleanup(program.stop)
        wait_for_page(program, "/index.html")
        props = TrayItem(self.desktop, program.proc.pid).properties()
        folder = os.path.join(self.desktop.home, ".cache", "com.brenox.app")
        self.assertEqual(props["IconThemePath"], folder)
        self.assertTrue(os.path.isfile(os.path.join(folder, props["IconName"] + ".png")))
        self.assertEqual(os.listdir(runtime), [])


class WithoutIndicatorLibrary(DesktopTest):
    def test_start_fails_with_the_load_errors(self):
        empty = tempfile.mkdtemp(dir=self.desktop.home)
        done = self.desktop.run(WEFT_TEST_TRAY_LIBRARY_DIR=empty)
        self.assertEqual(done.returncode, 101, done.stderr)
        lines = done.stderr.splitlines()
        start = lines.index(
            "Failed to setup app: Failed to load ayatana-appindicator3 or appindicator3 dynamic library")
        self.assertEqual(lines[start + 1:start + 5], [
            f"{empty}/{name}: cannot open shared object file: No such file or directory" for name in LIBRARY_NAMES])
        # The updater came first; nothing of the tray was made.
        self.assertFalse(os.path.exists(os.path.join(self.desktop.runtime, "com.brenox.app")))


if __name__ == "__main__":
    main()
