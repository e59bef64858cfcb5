"""What a window shows: only our own pages. Navigations of the main frame elsewhere are decided when
they are asked for: an outside address that the shell plug-in opens goes to the system's handler and
never to the network, anything else is refused, and frames of other origins cannot move the window
at all. A web process that ends is replaced and the page comes back with its bridge. Files dropped
from other programs reach the page's own drop handler."""
import json
import os
import signal
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, StaticServer, invoke, main, open_page, wait_for, wait_for_page  # noqa: E402
from test_plugins_shell import register_handler  # noqa: E402
from xdnd import drop_uris  # noqa: E402

PAGE = "/test/blank.html"
# Every test puts what it clicks or drops on into this box at the window's top left corner.
BOX = (400, 300)
FILL = "display:block;width:100%;height:100%;margin:0;border:0"
PLACE = """
document.body.innerHTML = '';
document.body.style.margin = '0';
const box = document.createElement(%s);
box.style.cssText = 'position:fixed;left:0;top:0;width:%dpx;height:%dpx;border:0;margin:0';
"""
TOP_LINK = f'<body style="margin:0"><a href="about:blank" target="_top" style="{FILL}">go</a></body>'
REFUSED = "weft-trace: refused navigation to "


class RequestCounter:
    """A TCP listener on 127.0.0.1 that counts the requests sent to it (connections on which anything
    arrives; WebKit may open a connection ahead of a navigation it has not yet been allowed) and
    answers none."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.count = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        with connection:
            try:
                if connection.recv(1):
                    self.count += 1
            except OSError:
                pass

    def close(self):
        self.sock.close()


def web_processes(program):
    """Ids of the program's WebKit web processes."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == program.proc.pid and name.startswith("WebKitWebProces"):
            found.append(int(pid))
    return found


class WindowTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.opened = register_handler(self.desktop.home)
        self.program = self.start(WEFT_TEST_TRACE=1)
        wait_for_page(self.program, "/index.html")
        open_page(self.program, PAGE)
        self.wid = self.program.window_id("Brenox")
        self.program.eval("window.marker = 'kept'; return null")

    def click_box(self):
        """A real click of the main button in the middle of the box."""
        self.desktop.x("xdotool", "mousemove", "--window", self.wid, str(BOX[0] // 2), str(BOX[1] // 2), "click", "1")

    def frame_in_box(self, attributes):
        """Loads an iframe with the attributes into the box and waits for its document."""
        self.program.eval(PLACE % (json.dumps("iframe"), *BOX) + """
            for (const [name, value] of Object.entries(%s)) box.setAttribute(name, value);
            await new Promise((resolve) => { box.onload = resolve; document.body.appendChild(box); });
            return null;""" % json.dumps(attributes))

    def link_in_box(self, href, target=""):
        self.program.eval(PLACE % (json.dumps("a"), *BOX) + """
            box.href = %s; box.target = %s; box.textContent = 'link';
            document.body.appendChild(box);
            return null;""" % (json.dumps(href), json.dumps(target)))

    def location(self):
        try:
            return self.program.eval("return location.href", timeout=5)
        except Exception as error:  # the page may be gone, or on its way
            return f"no answer: {error}"

    def assert_page_kept(self):
        """The window still shows our page, with its state, and its bridge answers."""
        self.assertEqual(self.location(), "weft://localhost" + PAGE)
        self.assertEqual(self.program.eval("return window.marker"), "kept")
        self.assertEqual(invoke(self.program, "app", "name"), {"ok": "Brenox"})

    def assert_page_loaded_again(self):
        """Waits for our page to be loaded anew (without the state of the old one); its bridge answers."""
        def back():
            try:
                return self.program.eval("return [location.href, document.readyState, window.marker ?? null]",
                                         timeout=5) == ["weft://localhost" + PAGE, "complete", None]
            except Exception:  # no page yet, or one on its way
                return False
        wait_for(back, 60, what="our page loaded again")
        self.assertEqual(invoke(self.program, "app", "name"), {"ok": "Brenox"})

    def wait_refused(self, uri):
        """Waits until the navigation to the address was refused, or the page was replaced after all."""
        wait_for(lambda: REFUSED + uri in self.program.stderr() or self.location() != "weft://localhost" + PAGE,
                 what=f"the navigation to {uri} to be decided")

    def handler_saw(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as file:
            return file.read().splitlines()


class FramesOfOtherOrigins(WindowTest):
    def test_a_click_in_a_frame_cannot_blank_the_window(self):
        server = StaticServer({"/top-link.html": TOP_LINK})
        self.addCleanup(server.close)
        cases = [
            ("remote frame", {"src": server.url + "/top-link.html"}),
            ("sandboxed srcdoc frame", {"sandbox": "allow-scripts allow-top-navigation", "srcdoc": TOP_LINK}),
        ]
        for name, attributes in cases:
            with self.subTest(name):
                self.frame_in_box(attributes)
                self.click_box()
                self.wait_refused("about:blank")
                self.assert_page_kept()

    def test_a_link_out_of_a_remote_frame_goes_to_the_system_handler_and_not_into_the_window(self):
        counter = RequestCounter()
        self.addCleanup(counter.close)
        address = f"http://127.0.0.1:{counter.port}/from-frame"
        server = StaticServer({"/frame.html": f'<body style="margin:0"><a href="{address}" target="_top" '
                                              f'style="{FILL}">go</a></body>'})
        self.addCleanup(server.close)
        self.frame_in_box({"src": server.url + "/frame.html"})
        self.click_box()
        self.wait_refused(address)
        self.assert_page_kept()
        self.assertEqual(counter.count, 0)
        wait_for(lambda: self.handler_saw() == [address], what="the address at the system handler")


    def test_a_script_of_a_remote_frame_that_blanks_the_window_gets_our_page_back(self):
        # A navigation that a script starts may be for a frame, so it is not refused when it is asked
        # for; shown in the main frame, the blank page is replaced by ours again at once.
        server = StaticServer({"/script.html": f'<body style="margin:0"><div style="{FILL}" '
                                               'onclick="top.location = \'about:blank\'">go</div></body>'})
        self.addCleanup(server.close)
        self.frame_in_box({"src": server.url + "/script.html"})
        self.click_box()
        self.program.wait_for_stderr("window main was made to show about:blank; loading "
                                     "weft://localhost" + PAGE + " again")
        self.assert_page_loaded_again()


class OutsideLinks(WindowTest):
    def test_a_plain_link_opens_in_the_system_handler_and_never_reaches_the_network(self):
        counter = RequestCounter()
        self.addCleanup(counter.close)
        addresses = [f"http://127.0.0.1:{counter.port}/docs?page=1", "mailto:support@example.com"]
        for count, address in enumerate(addresses, start=1):
            with self.subTest(address):
                self.link_in_box(address)
                self.click_box()
                wait_for(lambda: len(self.handler_saw()) == count or counter.count or
                         self.location() != "weft://localhost" + PAGE, what=f"{address} to be decided")
                self.assertEqual(counter.count, 0)
                self.assertEqual(self.handler_saw()[-1], address)
                self.assert_page_kept()

    def test_links_to_other_addresses_are_refused(self):
        # data: is refused when its response arrives: a link to it may be a download.
        for address in ["about:blank", "weft-other://x/", "data:text/html,<p>data</p>"]:
            with self.subTest(address):
                self.link_in_box(address)
                self.click_box()
                self.wait_refused(address)
                self.assert_page_kept()
        self.assertEqual(self.handler_saw(), [])


class LocalFiles(WindowTest):
    def test_a_link_to_a_file_leaves_the_web_process_alive(self):
        path = os.path.join(self.desktop.home, "note.txt")
        with open(path, "w") as file:
            file.write("a note")
        processes = web_processes(self.program)
        for target in ("_blank", ""):
            with self.subTest(target=target):
                self.link_in_box("file://" + path, target)
                self.click_box()
                # The page itself refuses to load a file, so the web process never asks for it.
                wait_for(lambda: f"Not allowed to load local resource: file://{path}" in self.program.stderr() or
                         web_processes(self.program) != processes, what="the link to be refused")
                self.assertEqual(web_processes(self.program), processes)
                self.assert_page_kept()
        self.assertEqual(self.program.control({"op": "windows"}), ["main"])


class EndedWebProcess(WindowTest):
    def test_a_killed_web_process_is_replaced_and_the_page_comes_back(self):
        processes = web_processes(self.program)
        self.assertTrue(processes)
        for pid in processes:
            os.kill(pid, signal.SIGKILL)
        self.assert_page_loaded_again()
        self.assertIn("web process of window main ended", self.program.stderr())


class Drops(WindowTest):
    def test_what_another_program_drops_reaches_the_page(self):
        path = os.path.join(self.desktop.home, "report.txt")
        with open(path, "w") as file:
            file.write("dropped text")
        self.program.eval(PLACE % (json.dumps("div"), *BOX) + """
            document.body.appendChild(box);
            window.drops = [];
            for (const type of ['dragenter', 'dragover']) box.addEventListener(type, (event) => event.preventDefault());
            box.addEventListener('drop', (event) => {
              event.preventDefault();
              const data = event.dataTransfer;
              window.drops.push({types: [...data.types], uris: data.getData('text/uri-list').trim()});
            });
            return null;""")
        middle = (BOX[0] // 2, BOX[1] // 2)
        cases = [("https://example.com/page", "https://example.com/page"), ("file://" + path, "")]
        for count, (uri, readable) in enumerate(cases, start=1):
            with self.subTest(uri):
                self.assertTrue(drop_uris(self.desktop.display, self.wid, middle, [uri]))
                drops = wait_for(lambda: len(self.program.eval("return window.drops")) == count and
                                 self.program.eval("return window.drops"), what="the page's drop handler")
                self.assertIn("text/uri-list", drops[-1]["types"])
                self.assertEqual(drops[-1]["uris"], readable)
        self.assert_page_kept()

    def test_a_drop_the_page_leaves_alone_does_not_navigate(self):
        path = os.path.join(self.desktop.home, "report.txt")
        with open(path, "w") as file:
            file.write("dropped text")
        # The drop is over when the window says it has finished with it.
        drop_uris(self.desktop.display, self.wid, (BOX[0] // 2, BOX[1] // 2), ["file://" + path])
        self.assert_page_kept()


if __name__ == "__main__":
    main()
