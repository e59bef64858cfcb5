"""A whole run of the sanitizer build under LeakSanitizer: start, use (commands of every built-in
family that needs no person, events, bytes both ways, HTTP requests with cookies, a second window
opened and closed), then quit through the process plug-in. The run must end with status 0 and no
leak report; tests/e2e/leaks.supp names what belongs to the libraries beneath us."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import call_and_leave  # noqa: E402
from harness import main, wait_for, wait_for_page  # noqa: E402
from http_tests import LoopbackTest  # noqa: E402
from x11 import send_close_request  # noqa: E402

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "leaks.supp")

USE = """
const ipc = window.__WEFT_IPC__;
const heard = new Promise((resolve) => ipc.listen('ping', (e) => resolve(e.payload)));
await ipc.invoke('app', 'name');
await ipc.invoke('app', 'version');
await ipc.invoke('path', 'join', {paths: ['a', 'b', '..', 'c']});
await ipc.invoke('path', 'normalize', {path: 'a/./b//c'});
await ipc.invoke('window', 'inner_size');
await ipc.invoke('window', 'set_size', {value: {type: 'Logical', width: 900, height: 700}}).catch((e) => e);
await ipc.invoke('window', 'destroy').catch((e) => e);
await ipc.invoke('nothing', 'here').catch((e) => e);
await ipc.emit('ping', {n: 1});
const payload = await heard;
const rid = await ipc.invoke('image', 'new', {rgba: new Uint8Array(16 * 16 * 4), width: 16, height: 16});
const rgba = await ipc.invoke('image', 'rgba', {rid});
await ipc.invoke('resources', 'close', {rid});
const http = window.__WEFT_HTTP__;
await (await http.fetch('https://app.brenox.com/set_cookie?name=session&value=abc')).text();
const echo = await (await http.fetch('https://app.brenox.com/echo', {method: 'POST', body: 'x'})).json();
const big = await (await http.fetch('https://app.brenox.com/bytes?n=3000000')).arrayBuffer();
await http.fetch('https://elsewhere.test/').catch((e) => e);
return {payload, rgba: rgba.byteLength, cookie: echo.headers.cookie ?? null, big: big.byteLength};
"""


class WholeRun(LoopbackTest):
    def test_start_use_and_quit_leave_no_leak(self):
        program = self.start(ASAN_OPTIONS="detect_leaks=1",
                             LSAN_OPTIONS=f"suppressions={SUPPRESSIONS}:print_suppressions=0",
                             **self.servers.program_env())
        wait_for_page(program, "/index.html")
        used = program.eval(USE, timeout=120)
        self.assertEqual(used, {"payload": {"n": 1}, "rgba": 1024, "cookie": "session=abc", "big": 3000000})

        program.control({"op": "open", "label": "window-1", "url": "test/blank.html"})
        wait_for_page(program, "/test/blank.html", "window-1")
        send_close_request(self.desktop.display, program.window_id("window-1"))
        wait_for(lambda: program.control({"op": "windows"}) == ["main"], what="the second window to close")

        call_and_leave(program, "process", "exit", {"code": 0})
        status = program.wait(120)
        _, err = program.stop()
        self.assertNotIn("LeakSanitizer", err, err[-6000:])
        self.assertEqual(status, 0, err[-6000:])


if __name__ == "__main__":
    main()
