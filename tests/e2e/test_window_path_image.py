"""The path family over the XDG folders of a temporary home, the image family's pictures, and the
menu and tray families that this desktop shell does not offer to pages."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, main, wait_for_page  # noqa: E402
from window_desktop import invoke, ok  # noqa: E402


def png(width, height, rgba):
    """A PNG file of straight RGBA pixels (8 bits a channel)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PIXELS = bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 1, 2, 3, 4, 200, 100, 50, 255])

# Runs in the page: makes an image with the command from the given bytes, answers its id, size and pixels.
IMAGE_FROM = """
const bytes = new Uint8Array(%s);
const ipc = window.__WEFT_IPC__;
const rid = await ipc.invoke('image', %s, %s);
const size = await ipc.invoke('image', 'size', {rid});
const rgba = Array.from(new Uint8Array(await ipc.invoke('image', 'rgba', {rid})));
return {rid, size, rgba};
"""


class Paths(DesktopTest):
    def setUp(self):
        super().setUp()
        home = self.desktop.home
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\nXDG_MUSIC_DIR="$HOME/Music"\nXDG_DESKTOP_DIR="$HOME/"\n')
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def test_base_directories_of_the_temporary_home(self):
        home = self.desktop.home
        expected = {
            "AppConfig": f"{home}/.config/com.brenox.app", "AppData": f"{home}/.local/share/com.brenox.app",
            "AppLocalData": f"{home}/.local/share/com.brenox.app", "AppCache": f"{home}/.cache/com.brenox.app",
            "AppLog": f"{home}/.local/state/com.brenox.app/logs", "Config": f"{home}/.config",
            "Download": f"{home}/Downloads", "Audio": f"{home}/Music", "Home": home, "Runtime": f"{home}/run",
        }
        for name, path in expected.items():
            self.assertEqual(invoke(self.program, "path", "resolve_directory", {"directory": name}), {"ok": path}, name)
        self.assertEqual(ok(self.program, "path", "resolve_directory", {"directory": "AppData", "path": "a/../b.txt"}),
                         f"{home}/.local/share/com.brenox.app/b.txt")
        # The desktop entry names the home folder itself: no desktop folder; pictures are not named at all.
        for args in ({"directory": "Desktop"}, {"directory": "Picture"}, {"directory": "AppData", "path": "../x"},
                     {"directory": "AppData", "path": "/etc"}, {"directory": "appdata"}, {"directory": 1}):
            self.assertIn("error", invoke(self.program, "path", "resolve_directory", args), args)

    def test_text_operations(self):
        cases = [
            ("basename", {"path": "/a/b.txt", "ext": ".txt"}, "b"), ("basename", {"path": "/a/b/"}, "b"),
            ("dirname", {"path": "/a/b"}, "/a"), ("extname", {"path": "x.tar.gz"}, ".gz"),
            ("is_absolute", {"path": "a/b"}, False), ("normalize", {"path": "/a/./b/../c/"}, "/a/c"),
            ("join", {"paths": ["a", "", "/b", "../c"]}, "a/c"), ("resolve", {"paths": ["/x", "y", "../z"]}, "/x/z"),
        ]
        for command, args, expected in cases:
            self.assertEqual(invoke(self.program, "path", command, args), {"ok": expected}, command)
        self.assertEqual(invoke(self.program, "path", "dirname", {}), {"error": "path must be a text"})
        self.assertEqual(invoke(self.program, "path", "join", {"paths": ["a", 1]}),
                         {"error": "paths must be a list of texts"})


class Images(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def image(self, command, args_js):
        return self.program.eval(IMAGE_FROM % (list(png(3, 2, PIXELS)), repr(command), args_js))

    def test_png_bytes_and_raw_pixels_give_straight_rgba(self):
        self.assertEqual(self.image("from_bytes", "{bytes}")["size"], {"width": 3, "height": 2})
        self.assertEqual(self.image("from_bytes", "{bytes}")["rgba"], list(PIXELS))
        made = self.program.eval("""
            const ipc = window.__WEFT_IPC__;
            const rid = await ipc.invoke('image', 'new', {rgba: new Uint8Array(%s), width: 2, height: 3});
            return [await ipc.invoke('image', 'size', {rid}),
                    Array.from(new Uint8Array(await ipc.invoke('image', 'rgba', {rid})))];""" % list(PIXELS))
        self.assertEqual(made, [{"width": 2, "height": 3}, list(PIXELS)])

    def test_jpeg_bytes(self):
        size = self.program.eval("""
            const canvas = document.createElement('canvas');
            canvas.width = 33; canvas.height = 17;
            canvas.getContext('2d').fillRect(0, 0, 33, 17);
            const text = atob(canvas.toDataURL('image/jpeg').split(',')[1]);
            const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
            const ipc = window.__WEFT_IPC__;
            const rid = await ipc.invoke('image', 'from_bytes', {bytes});
            return ipc.invoke('image', 'size', {rid});""")
        self.assertEqual(size, {"width": 33, "height": 17})

    def test_files_of_the_applications_folders_only(self):
        home = self.desktop.home
        data = os.path.join(home, ".local", "share", "com.brenox.app")
        os.makedirs(data, exist_ok=True)
        inside = os.path.join(data, "icon.png")
        outside = os.path.join(home, "elsewhere.png")
        for path in (inside, outside):
            with open(path, "wb") as f:
                f.write(png(3, 2, PIXELS))
        link = os.path.join(data, "link.png")
        os.symlink(outside, link)
        answer = self.program.eval("""
            const rid = await window.__WEFT_IPC__.invoke('image', 'from_path', {path: %r});
            return window.__WEFT_IPC__.invoke('image', 'size', {rid});""" % inside)
        self.assertEqual(answer, {"width": 3, "height": 2})
        for path in (outside, link, "/etc/hostname", "icon.png", os.path.join(data, "missing.png")):
            self.assertIn("error", invoke(self.program, "image", "from_path", {"path": path}), path)

    def test_a_refusal_does_not_tell_whether_a_path_exists(self):
        home = self.desktop.home
        data = os.path.join(home, ".local", "share", "com.brenox.app")
        os.makedirs(data, exist_ok=True)
        existing = os.path.join(home, "elsewhere.png")
        with open(existing, "wb") as f:
            f.write(png(3, 2, PIXELS))
        dangling = os.path.join(data, "dangling.png")
        os.symlink(os.path.join(home, "missing-target.png"), dangling)
        paths = [existing, os.path.join(home, "missing.png"), "/etc/hostname", "/no/such/folder/x.png",
                 existing + "/under.png", dangling, os.path.join(data, "no-folder", "x.png")]
        answers = {path: invoke(self.program, "image", "from_path", {"path": path}) for path in paths}
        texts = {answer.get("error", "").replace(path, "<path>") for path, answer in answers.items()}
        self.assertEqual(len(texts), 1, answers)
        self.assertNotIn("No such file", texts.pop())

    def test_refused_images(self):
        huge = png(1, 1, bytes(4))[:16] + struct.pack(">II", 20000, 20000) + png(1, 1, bytes(4))[24:]
        good = png(3, 2, PIXELS)
        broken = good[:41] + bytes(30) + good[71:]  # the pixel data zeroed: neither zlib nor the checksum fit
        cases = [
            ("from_bytes", "{bytes: new Uint8Array([71, 73, 70, 56, 57, 97])}", "neither PNG nor JPEG"),
            ("from_bytes", "{bytes: new Uint8Array(%s)}" % list(huge), "too large"),
            ("from_bytes", "{bytes: [1, 2, 3]}", "bytes must be bytes"),
            ("from_bytes", "{bytes: new Uint8Array(%s)}" % list(broken), "cannot decode"),
            ("new", "{rgba: new Uint8Array(7), width: 2, height: 1}", "rgba holds 7 bytes"),
            ("new", "{rgba: new Uint8Array(4), width: 0, height: 1}", "1 to 16384 pixels"),
            ("size", "{rid: 4242}", "no image with id 4242"),
        ]
        for command, args, error in cases:
            with self.subTest(command=command, args=args[:40]):
                answer = self.program.eval("try { await window.__WEFT_IPC__.invoke('image', %r, %s); return 'ok'; }"
                                           " catch (e) { return e.message; }" % (command, args))
                self.assertIn(error, answer)

    def test_a_closed_image_is_gone(self):
        rid = self.image("from_bytes", "{bytes}")["rid"]
        ok(self.program, "resources", "close", {"rid": rid})
        self.assertEqual(invoke(self.program, "image", "size", {"rid": rid}), {"error": f"no image with id {rid}"})


class Unsupported(DesktopTest):
    def test_menu_and_tray_commands_fail_clearly(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        for family, command, error in [
                ("menu", "new", "menus are not supported by this desktop shell"),
                ("menu", "popup", "menus are not supported by this desktop shell"),
                ("tray", "new", "tray icons are not supported by this desktop shell's page commands"),
                ("tray", "set_tooltip", "tray icons are not supported by this desktop shell's page commands")]:
            self.assertEqual(invoke(program, family, command), {"error": error})


if __name__ == "__main__":
    main()
