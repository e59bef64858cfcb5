"""Large and wide input to the command bridge: every call is answered, within the bridge's bounds or
with a clear error above them, and no piece of the main thread's work for it holds the main loop for
longer than one frame (measured in the test build as the main thread's processor time)."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import SANITIZED, DesktopTest, main, open_page, wait_for, wait_for_page  # noqa: E402

FRAME_US = 16_000
MB = 1_000_000

# Runs a call and answers how it settled: {ok: value} or {error: message}.
SETTLE = "return (%s).then((v) => ({ok: v}), (e) => ({error: e.message}));"


class Bounds(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start(WEFT_TEST_TIME_MAIN_WORK=1)
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/bridge.html")

    def settle(self, call, prelude=""):
        return self.program.eval(prelude + SETTLE % call, timeout=120)

    def assert_main_thread_kept_free(self):
        stats = self.program.control({"op": "stats"})
        if not SANITIZED:
            self.assertLess(stats["longest_main_work_us"], FRAME_US, f"the main thread was held too long: {stats}")

    def test_wide_arguments_are_decoded_within_the_bounds(self):
        too_large = {"error": "the call is too large: at most 1048576 characters"}
        wide = "const args = {}; for (let i = 0; i < %d; i++) args['k' + i] = i;\n"
        for prelude, answer in [
            (wide % 50_000, {"ok": "Brenox"}),
            (wide % 100_000, too_large),
            (wide % 300_000, too_large),
            ("const args = {list: new Array(70000).fill(0)};\n",
             {"error": "the call holds too many values: at most 65536"}),
            ("const args = {list: new Array(60000).fill(0)};\n", {"ok": "Brenox"}),
        ]:
            with self.subTest(prelude=prelude):
                self.assertEqual(self.settle("window.__WEFT_IPC__.invoke('app', 'name', args)", prelude), answer)
        self.assert_main_thread_kept_free()

    def test_a_call_above_the_bound_is_refused(self):
        prelude = "const big = 'x'.repeat(%d);\n" % (100 * MB)
        for call in ["window.__WEFT_IPC__.invoke('path', 'basename', {path: big})",
                     "window.__WEFT_IPC__.emit('big', big)"]:
            with self.subTest(call=call):
                self.assertEqual(self.settle(call, prelude),
                                 {"error": "the call is too large: at most 1048576 characters"})
        self.assert_main_thread_kept_free()

    def test_an_event_payload_above_the_bound_is_refused(self):
        self.program.eval("window.heard = 0; await window.__WEFT_IPC__.listen('big', () => window.heard++); "
                          "return null")
        prelude = "const big = 'x'.repeat(%d);\n" % (64 * 1024)
        self.assertEqual(self.settle("window.__WEFT_IPC__.emit('big', big)", prelude),
                         {"error": "the event payload is too large: at most 65536 bytes of JSON"})
        prelude = "const fits = 'x'.repeat(%d);\n" % (64 * 1024 - 2)
        self.assertEqual(self.settle("window.__WEFT_IPC__.emit('big', fits)", prelude), {"ok": None})
        wait_for(lambda: self.program.eval("return window.heard") == 1, what="the event that fits")
        self.assert_main_thread_kept_free()

    def test_large_bytes_travel_off_the_main_thread(self):
        side = 5000  # 5000 x 5000 x 4 bytes: 100 MB
        call = ("window.__WEFT_IPC__.invoke('image', 'new', {rgba: new Uint8Array(%d), width: %d, height: %d})"
                % (side * side * 4, side, side))
        rid = self.settle(call)["ok"]
        self.assertEqual(self.settle("window.__WEFT_IPC__.invoke('image', 'size', {rid: %d})" % rid),
                         {"ok": {"width": side, "height": side}})
        self.assertEqual(self.settle("window.__WEFT_IPC__.invoke('image', 'new', {rgba: new Uint8Array(%d), "
                                     "width: 1, height: 1})" % (200 * MB)),
                         {"error": "cannot hand bytes to the native side: "
                                   "the bytes are too large: at most 134217728 bytes in one call"})
        self.assert_main_thread_kept_free()

    def test_large_bytes_reach_the_native_side_in_pieces_and_in_order(self):
        # WebKit copies each request body on the main thread before the bridge sees it, so bytes
        # travel in pieces small enough to copy within a frame, and are put together again in order.
        for width, height in [(1, 1), (1024, 1024), (1024, 1025), (2000, 1501), (5000, 5000)]:
            with self.subTest(bytes=width * height * 4):
                self.assertTrue(self.program.eval("""
                    const ipc = window.__WEFT_IPC__;
                    const size = %d;
                    const sent = new Uint8Array(size + 3).subarray(3);  // a view that starts inside its buffer
                    for (let i = 0; i < size; i++) sent[i] = i %% 251;
                    const rid = await ipc.invoke('image', 'new', {rgba: sent, width: %d, height: %d});
                    const back = new Uint8Array(await ipc.invoke('image', 'rgba', {rid}));
                    return back.length === size && back.every((byte, i) => byte === sent[i]);"""
                                                  % (width * height * 4, width, height), timeout=120))
        stats = self.program.control({"op": "stats"})
        self.assertLessEqual(stats["largest_upload_body"], 8 << 20, f"a request carried too many bytes: {stats}")
        self.assert_main_thread_kept_free()

    def test_an_upload_in_pieces_holds_to_the_size_it_announced(self):
        answers = self.program.eval("""
            const post = async (path, size) => {
              const response = await fetch('/.weft/bytes' + path, {method: 'POST', body: new Uint8Array(size)});
              return [response.status, await response.text()];
            };
            const named = (token) => token.length === 32 ? 'token' : token;
            const results = {};
            const [, done] = await post('?size=6', 4);
            results.lastPiece = (await post('/' + done, 2)).map(named);
            results.pieceAfterTheLast = await post('/' + done, 1);
            const [, over] = await post('?size=6', 4);
            results.pieceBeyondTheSize = await post('/' + over, 3);
            results.pieceAfterThatOne = await post('/' + over, 1);
            results.unknownName = await post('/' + '0'.repeat(32), 1);
            results.sizeNotANumber = await post('?size=6x', 1);
            results.sizeAboveTheBound = await post('?size=' + (128 * 1024 * 1024 + 1), 1);
            const [, partial] = await post('?size=6', 4);
            results.callWithPartBytes = await window.__WEFT_IPC__.invoke(
                'image', 'new', {rgba: {$bytes: partial}, width: 1, height: 1}).catch((e) => e.message);
            results.getPartBytes = (await fetch('/.weft/bytes/' + partial)).status;
            return results;""")
        waiting = [404, "no upload is waiting for more bytes under this name"]
        self.assertEqual(answers, {
            "lastPiece": [200, "token"],
            "pieceAfterTheLast": waiting,
            "pieceBeyondTheSize": [413, "the bytes are more than the 6 announced"],
            "pieceAfterThatOne": waiting,
            "unknownName": waiting,
            "sizeNotANumber": [400, "the size of an upload is a whole number of bytes: ?size=<bytes>"],
            "sizeAboveTheBound": [413, "the bytes are too large: at most 134217728 bytes in one call"],
            "callWithPartBytes": "the bytes of this call are gone",
            "getPartBytes": 404,
        })

    def test_bytes_handed_over_and_never_used_are_dropped(self):
        def rss_kb():
            with open(f"/proc/{self.program.proc.pid}/status") as status:
                return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
        before = rss_kb()
        token = self.program.eval("""
            const response = await fetch('/.weft/bytes', {method: 'POST', body: new Uint8Array(%d).fill(7)});
            return response.text();""" % (100 * MB), timeout=120)
        self.assertRegex(token, "^[0-9a-f]{32}$")
        wait_for(lambda: rss_kb() > before + 80_000, what="the bytes held")
        # Nothing else arrives; the bytes go once their time is up.
        wait_for(lambda: rss_kb() < before + 40_000, timeout=180, interval=1, what="the unused bytes dropped")
        self.assertEqual(self.program.eval("return (await fetch('/.weft/bytes/%s')).status" % token), 404)

    def test_the_listeners_of_a_page_are_bounded(self):
        answer = self.program.eval("""
            const ipc = window.__WEFT_IPC__;
            window.heard = 0;
            let added = 0;
            try {
              for (; added < 100000; added++) await ipc.listen('weft://move', () => window.heard++);
            } catch (e) { return {added, error: e.message}; }
            return {added};""", timeout=300)
        self.assertEqual(answer, {"added": 4096, "error": "too many event listeners in this window: at most 4096"})
        # Every listener hears the window's next move.
        wid = self.program.window_id()
        self.program.desktop.x("xdotool", "windowmove", wid, "300", "200")
        wait_for(lambda: self.program.eval("return window.heard >= 4096"), what="the move heard by every listener")
        self.assert_main_thread_kept_free()


if __name__ == "__main__":
    main()
