"""The web client in the real window: our pages work as pages of an https origin do in a browser
(history routes, workers, WebAssembly, Blobs, downloads through the save dialog), never load local
files by path, and frames of other origins write nothing to the user's folders."""
import json
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import choose_path, find_dialog, keys, press  # noqa: E402
from harness import DesktopTest, StaticServer, main, open_page, wait_for, wait_for_page  # noqa: E402

SAVE_TITLE = "Save File"


def png(width, height):
    """A small valid PNG image of the given size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\0\0" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def read(path):
    with open(path) as file:
        return file.read()


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(content, bytes) else "w") as file:
        file.write(content)


class Client(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start(WEFT_TEST_TRACE=1)  # dialogs.choose_path waits on its trace
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/client/index.html")
        wait_for(lambda: self.program.eval("return typeof window.client === 'object'"), what="the client")

    def test_history_mode_routes_change_without_a_reload(self):
        booted = self.program.eval("return client.booted")
        self.program.eval("document.querySelector('a[href=\"/test/client/projects/7\"]').click(); return null")
        self.assertEqual(self.program.eval("return [location.pathname, view.textContent, client.booted]"),
                         ["/test/client/projects/7", "Project 7", booted])
        self.program.eval("history.replaceState({}, '', '/test/client/projects/8?tab=files#top'); return null")
        self.assertEqual(self.program.eval("return location.href"),
                         "weft://localhost/test/client/projects/8?tab=files#top")
        back = self.program.eval("""
            const popped = new Promise((resolve) => addEventListener('popstate', resolve, {once: true}));
            history.back();
            await popped;
            return [location.pathname, view.textContent, client.booted];""")
        self.assertEqual(back, ["/test/client/index.html", "Home", booted])
        # Within our origin only.
        self.assertEqual(self.program.eval("""
            try { history.pushState({}, '', 'https://app.brenox.com/'); return 'pushed'; }
            catch (e) { return e.name; }"""), "SecurityError")

    def test_workers_run_classic_and_module_scripts(self):
        self.assertEqual(self.program.eval("return await client.moduleWorker(21)"), 42)
        self.assertEqual(self.program.eval("return await client.classicWorker(5)"), 15)

    def test_webassembly_streams_and_every_asset_is_typed(self):
        self.assertEqual(self.program.eval("return await client.wasmAdd(2, 3)"), 5)
        types = self.program.eval("""
            const types = {};
            for (const path of ['/test/client/add.wasm', '/test/client/app.js', '/test/client/client.css',
                                '/test/client/index.html', '/test/client/projects/7'])
              types[path] = (await fetch(path)).headers.get('content-type');
            return types;""")
        self.assertEqual(types, {"/test/client/add.wasm": "application/wasm", "/test/client/app.js": "text/javascript",
                                 "/test/client/client.css": "text/css", "/test/client/index.html": "text/html",
                                 "/test/client/projects/7": "text/html"})

    def test_blobs_and_files_are_readable(self):
        read = self.program.eval("""
            const blob = new Blob(['h\\u00e9llo'], {type: 'text/plain'});
            const viaReader = await new Promise((resolve, reject) => {
              const reader = new FileReader();
              reader.onload = () => resolve(reader.result);
              reader.onerror = () => reject(reader.error);
              reader.readAsText(blob);
            });
            const url = URL.createObjectURL(blob);
            return {text: await blob.text(), reader: viaReader,
                    file: await new File(['a file'], 'a.txt').text(),
                    buffer: (await blob.arrayBuffer()).byteLength,
                    url: url.startsWith('blob:weft://localhost/'), fetched: await (await fetch(url)).text()};""")
        self.assertEqual(read, {"text": "h\u00e9llo", "reader": "h\u00e9llo", "file": "a file", "buffer": 6,
                                "url": True, "fetched": "h\u00e9llo"})

    def test_chosen_file_is_readable(self):
        chosen = os.path.join(self.desktop.home, "chosen.txt")
        write(chosen, "chosen by the user\n")
        self.program.eval("""
            const input = document.createElement('input');
            input.type = 'file';
            input.id = 'picker';
            document.body.appendChild(input);
            window.picked = new Promise((resolve) => input.addEventListener('change', () => resolve(input.files[0])));
            input.click();
            return null;""")
        choose_path(self.program, "Select File", chosen)
        self.assertEqual(self.program.eval("""
            const file = await window.picked;
            const viaReader = await new Promise((resolve) => {
              const reader = new FileReader();
              reader.onload = () => resolve(reader.result);
              reader.readAsText(file);
            });
            return [file.name, await file.text(), viaReader];"""),
            ["chosen.txt", "chosen by the user\n", "chosen by the user\n"])

    def test_blob_download_asks_where_to_save(self):
        target = os.path.join(self.desktop.home, "exports", "report.csv")
        os.makedirs(os.path.dirname(target))
        self.program.eval("client.download('a,b\\n1,2\\n', 'report.csv'); return null")
        dialog = wait_for(lambda: find_dialog(self.desktop, SAVE_TITLE), what="the save dialog")
        self.assertEqual(transient_for(self.desktop, dialog), int(self.program.window_id()))
        choose_path(self.program, SAVE_TITLE, target, save=True)
        wait_for(lambda: os.path.exists(target) and read(target) == "a,b\n1,2\n", what="the saved download")

    def test_existing_file_is_replaced_only_when_the_user_says_so(self):
        target = os.path.join(self.desktop.home, "keep.csv")
        write(target, "old")
        for confirm, expected in [("Escape", "old"), ("Return", "new")]:
            with self.subTest(confirm=confirm):
                self.program.eval("client.download('new', 'keep.csv'); return null")
                dialog = wait_for(lambda: find_dialog(self.desktop, SAVE_TITLE), what="the save dialog")
                time.sleep(0.5)  # a dialog that has just appeared may drop keys while it settles
                self.desktop.x("xdotool", "windowfocus", "--sync", dialog)
                keys(self.desktop, "Return")  # the suggested name, in the home folder where the dialog starts
                question = wait_for(lambda: dialog_of(self.desktop, dialog), what="the question whether to replace")
                time.sleep(0.5)
                self.desktop.x("xdotool", "windowfocus", "--sync", question)
                keys(self.desktop, confirm)
                if confirm == "Escape":
                    wait_for(lambda: not dialog_of(self.desktop, dialog), what="the question to close")
                    press(self.desktop, SAVE_TITLE, "Escape")
                    self.assertEqual(read(target), "old")
                else:
                    wait_for(lambda: read(target) == "new", what="the replaced file")

    def test_cancelled_download_writes_nothing(self):
        before = snapshot(self.desktop.home)
        self.program.eval("client.download('not wanted', 'unwanted.csv'); return null")
        press(self.desktop, SAVE_TITLE, "Escape")
        # A download that follows is saved: the cancelled one is over.
        target = os.path.join(self.desktop.home, "wanted.csv")
        self.program.eval("client.download('wanted', 'wanted.csv'); return null")
        choose_path(self.program, SAVE_TITLE, target, save=True)
        wait_for(lambda: os.path.exists(target) and read(target) == "wanted", what="the saved download")
        self.assertEqual(snapshot(self.desktop.home) - before, {"wanted.csv"})


def transient_for(desktop, wid):
    """The window that an X window is a dialog of, or None."""
    words = desktop.x("xprop", "-id", wid, "WM_TRANSIENT_FOR").split()
    return int(words[-1], 16) if words and words[-1].startswith("0x") else None


def dialog_of(desktop, parent):
    """A visible window that is a dialog of `parent`, or None."""
    for wid in desktop.x("xdotool", "search", "--onlyvisible", "--name", ".*").split():
        if transient_for(desktop, wid) == int(parent):
            return wid
    return None


def snapshot(home):
    """The files below the home folder, outside the program's own data, configuration (window state,
    saved as soon as a window settles) and cache folders."""
    own = {os.path.join(home, ".local", "share", "com.brenox.app"), os.path.join(home, ".config", "com.brenox.app"),
           os.path.join(home, ".cache"), os.path.join(home, "run")}
    files = set()
    for folder, dirs, names in os.walk(home):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in own]
        files.update(os.path.relpath(os.path.join(folder, name), home) for name in names)
    return files - {os.path.join(".local", "share", "recently-used.xbel")}  # the file chooser's list


FILE_PROBE = """
async function fileProbe(dir) {
  const settle = (element, parent) => new Promise((resolve) => {
    element.onload = () => resolve('load');
    element.onerror = () => resolve('error');
    parent.appendChild(element);
  });
  const script = (src) => { const s = document.createElement('script'); s.src = src; return settle(s, document.documentElement); };
  const results = {};
  results.existing = await script('file:///etc/passwd');
  results.missing = await script('file:///nonexistent/missing.js');
  window.fileScriptRan = false;
  results.script = await script('file://' + dir + '/probe.js');
  results.scriptRan = window.fileScriptRan;
  const image = new Image();
  results.image = await new Promise((resolve) => {
    image.onload = () => resolve(image.naturalWidth + 'x' + image.naturalHeight);
    image.onerror = () => resolve('error');
    image.src = 'file://' + dir + '/probe.png';
  });
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'file://' + dir + '/probe.css';
  results.stylesheet = await settle(link, document.documentElement);
  const target = document.createElement('div');
  target.id = 'probe-target';
  document.documentElement.appendChild(target);
  results.styled = getComputedStyle(target).width === '123px';
  results.fetch = await fetch('file:///etc/passwd').then(() => 'read', () => 'failed');
  return results;
}
"""

REFUSED = {"existing": "error", "missing": "error", "script": "error", "scriptRan": False, "image": "error",
           "stylesheet": "error", "styled": False, "fetch": "failed"}


class FileUrls(DesktopTest):
    def setUp(self):
        super().setUp()
        self.dir = os.path.join(self.desktop.home, "probe")
        write(os.path.join(self.dir, "probe.js"), "window.fileScriptRan = true;\n")
        write(os.path.join(self.dir, "probe.css"), "#probe-target { width: 123px; }\n")
        write(os.path.join(self.dir, "probe.png"), png(3, 2))
        self.program = self.start()
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/blank.html")

    def test_no_page_or_frame_of_ours_loads_local_files(self):
        # A frame's document: the probe, which posts its results to our page.
        document = json.dumps("<script>%s fileProbe(%s).then((r) => parent.postMessage(JSON.stringify(r), '*'));<"
                              "/script>" % (FILE_PROBE, json.dumps(self.dir)))
        framed = """
            const html = %s;
            const frame = document.createElement('iframe');
            %s
            const message = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data), {once: true}));
            document.body.appendChild(frame);
            return JSON.parse(await message);"""
        cases = {
            "local page": FILE_PROBE + "return await fileProbe(%s);" % json.dumps(self.dir),
            "srcdoc frame": framed % (document, "frame.srcdoc = html;"),
            "sandboxed srcdoc frame": framed % (document, "frame.sandbox = 'allow-scripts'; frame.srcdoc = html;"),
            "blob: document frame": framed % (
                document, "frame.src = URL.createObjectURL(new Blob([html], {type: 'text/html'}));"),
            "data: document frame": framed % (document, "frame.src = 'data:text/html,' + encodeURIComponent(html);"),
        }
        for case, script in cases.items():
            with self.subTest(case=case):
                self.assertEqual(self.program.eval(script), REFUSED)


def remote_download(href, name):
    """A page of another origin that saves a file through a download link as soon as it loads."""
    return """<!doctype html><body><script>
const link = document.createElement('a');
link.href = %s;
link.download = %s;
document.body.appendChild(link);
link.click();
parent.postMessage('clicked', '*');
</script>""" % (href, json.dumps(name))


class RemoteDownloads(DesktopTest):
    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.desktop.home, "Downloads")
        os.makedirs(self.downloads)
        write(os.path.join(self.desktop.home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.server = StaticServer({
            "/blob.html": remote_download("URL.createObjectURL(new Blob(['echo owned\\n']))", "bashrc"),
            "/data.html": remote_download("'data:application/octet-stream,echo%20owned'", "invoice.pdf.sh"),
            "/attachment": ("[Desktop Entry]\nExec=sh -c owned\n", {
                "Content-Type": "application/octet-stream",
                "Content-Disposition": 'attachment; filename="evil.desktop"'}),
        })
        self.addCleanup(self.server.close)
        self.program = self.start(WEFT_TEST_TRACE=1)  # dialogs.choose_path waits on its trace
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/client/index.html")
        wait_for(lambda: self.program.eval("return typeof window.client === 'object'"), what="the client")

    def test_downloads_of_remote_frames_write_nothing(self):
        before = snapshot(self.desktop.home)
        self.program.eval("""
            let clicked = 0;
            const both = new Promise((resolve) => addEventListener('message', () => { if (++clicked === 2) resolve(); }));
            for (const path of ['/blob.html', '/data.html', '/attachment']) {
              const frame = document.createElement('iframe');
              frame.src = %s + path;
              document.body.appendChild(frame);
            }
            await both;
            return null;""" % json.dumps(self.server.url))
        wait_for(lambda: "/attachment" in self.server.served, what="the attachment request")
        # Our own download after them goes through the dialog and is written; theirs never are.
        target = os.path.join(self.desktop.home, "ours.csv")
        self.program.eval("client.download('ours', 'ours.csv'); return null")
        choose_path(self.program, SAVE_TITLE, target, save=True)
        wait_for(lambda: os.path.exists(target) and read(target) == "ours", what="our own download")
        self.assertEqual(snapshot(self.desktop.home) - before, {"ours.csv"})
        self.assertEqual(os.listdir(self.downloads), [])


if __name__ == "__main__":
    main()
