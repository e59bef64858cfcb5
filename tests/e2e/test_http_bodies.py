"""Request and response bodies through the HTTP plug-in in the real program: every kind of body that
fetch takes, byte-string headers both ways, a 200 MB body streamed while the program's memory stays
flat, and cancellation while waiting for the response and in the middle of its body."""
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, open_page, wait_for  # noqa: E402
from http_tests import HttpTest  # noqa: E402

ECHO = "https://app.brenox.com/echo"
MIB = 1 << 20


def rss_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS")


class RequestBodies(HttpTest):
    def echo(self, init_js):
        answer = self.fetch(ECHO, init_js)
        self.assertEqual(answer.get("status"), 200, answer)
        return json.loads(answer["text"])

    def test_every_kind_of_body(self):
        cases = [
            ("'caf\u00e9'", "caf\u00c3\u00a9", "text/plain;charset=UTF-8"),
            ("new Uint8Array([0, 1, 255])", "\x00\x01\xff", None),
            ("new Uint16Array([0x4241]).buffer", "AB", None),
            ("new DataView(new Uint8Array([7, 8, 9]).buffer, 1)", "\x08\x09", None),
            ("new URLSearchParams({a: '1', b: 'x y'})", "a=1&b=x+y", "application/x-www-form-urlencoded;charset=UTF-8"),
            ("''", "", "text/plain;charset=UTF-8"),
        ]
        for body_js, body, content_type in cases:
            with self.subTest(body=body_js):
                seen = self.echo("{method: 'POST', body: %s}" % body_js)
                self.assertEqual((seen["method"], seen["body"], seen["headers"].get("content-type")),
                                 ("POST", body, content_type))

        form = self.echo("{method: 'PUT', body: (() => { const f = new FormData(); f.append('k', 'v'); return f; })()}")
        self.assertRegex(form["headers"]["content-type"], r"^multipart/form-data; boundary=")
        self.assertIn('name="k"\r\n\r\nv\r\n', form["body"])

        seen = self.echo("{method: 'POST', body: new Blob(['blob'], {type: 'application/x-test'})}")
        self.assertEqual((seen["body"], seen["headers"]["content-type"]), ("blob", "application/x-test"))
        # WebKit's Response cannot read the files of a FormData (on any origin): such a body is refused
        # with a clear error, never sent empty.
        with_file = ("{method: 'POST', body: (() => { const f = new FormData(); "
                     "f.append('f', new File(['x'], 'a.txt')); return f; })()}")
        self.assertRegex(self.fetch(ECHO, with_file).get("error", ""), r"^TypeError: cannot read the request body: ")

        typed = self.echo("{method: 'POST', body: '{}', headers: {'Content-Type': 'application/json'}}")
        self.assertEqual(typed["headers"]["content-type"], "application/json")

    def test_headers_are_byte_strings_both_ways(self):
        answer = self.fetch(ECHO, "{headers: [['X-Test', 'caf\u00e9'], ['X-Other', 'a']]}")
        seen = json.loads(answer["text"])
        self.assertEqual((seen["headers"]["x-test"], seen["headers"]["x-other"]), ("caf\u00e9", "a"))
        # The server sends the UTF-8 bytes of "café"; like a browser, the page sees each byte as a character.
        self.assertEqual(answer["headers"]["x-reply"], "caf\u00c3\u00a9")

    def test_requests_that_cannot_be_made(self):
        for init_js, error in [
            ("{body: 'x'}", "TypeError: a GET request cannot have a body"),
            ("{method: 'TRACE'}", "TypeError: HTTP method not allowed: TRACE"),
            ("{headers: {'X-Bad': 'a\u0100'}}", "TypeError: "),  # the page's Headers refuses it
        ]:
            with self.subTest(init=init_js):
                self.assertTrue(self.fetch(ECHO, init_js).get("error", "").startswith(error))


class ResponseBodies(HttpTest):
    def test_large_body_streams_with_flat_memory(self):
        size = 200 * MIB
        self.fetch("https://app.brenox.com/bytes?n=1000")  # warm up: connection and first allocations
        pid = self.program.proc.pid
        baseline = rss_bytes(pid)
        peak = [baseline]
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                peak[0] = max(peak[0], rss_bytes(pid))
                time.sleep(0.05)
        sampler = threading.Thread(target=sample)
        sampler.start()
        try:
            result = self.program.eval("""
                const response = await window.__WEFT_HTTP__.fetch('https://app.brenox.com/bytes?n=%d');
                const reader = response.body.getReader();
                let total = 0, pieces = 0, wrong = 0;
                for (;;) {
                  const {done, value} = await reader.read();
                  if (done) break;
                  // byte i of the body is i %% 256
                  if (value[0] !== total %% 256 || value[value.length - 1] !== (total + value.length - 1) %% 256) wrong++;
                  total += value.length;
                  pieces++;
                }
                return {total, pieces, wrong};""" % size, timeout=180)
        finally:
            stop.set()
            sampler.join()
        self.assertEqual((result["total"], result["wrong"]), (size, 0), result)
        self.assertGreater(result["pieces"], 1)
        growth = peak[0] - baseline
        self.assertLess(growth, 100 * MIB, f"RSS grew by {growth / MIB:.0f} MiB while streaming")

    def test_cancel_mid_body(self):
        result = self.program.eval("""
            const controller = new AbortController();
            const response = await window.__WEFT_HTTP__.fetch('https://app.brenox.com/trickle',
                                                               {signal: controller.signal});
            const reader = response.body.getReader();
            const first = await reader.read();
            controller.abort();
            let after;
            try { await reader.read(); after = 'read on'; } catch (e) { after = e.name; }
            return {first: first.value.length > 0, after};""")
        self.assertEqual(result, {"first": True, "after": "AbortError"})
        wait_for(lambda: "/trickle" in self.servers.traffic.disconnects, timeout=30,
                 what="the server to see the connection closed")

    def test_cancel_while_waiting_for_the_response(self):
        # The abort comes once the server holds the request (on a slow machine a fixed delay may
        # abort it before it is sent, and then rightly nothing reaches the server).
        self.program.eval("""
            window.stalled = new AbortController();
            window.stalledAnswer = window.__WEFT_HTTP__.fetch('https://app.brenox.com/stall',
                                                              {signal: window.stalled.signal})
              .then(() => 'answered', (e) => e.name);
            return null;""")
        wait_for(lambda: any(r["path"] == "/stall" for r in self.servers.traffic.requests), timeout=30,
                 what="the server to hold the request")
        result = self.program.eval("""
            const started = performance.now();
            window.stalled.abort();
            const name = await window.stalledAnswer;
            return {name, fast: performance.now() - started < 5000};""")
        self.assertEqual(result, {"name": "AbortError", "fast": True})
        wait_for(lambda: "/stall" in self.servers.traffic.disconnects, timeout=30,
                 what="the server to see the connection closed")

    def test_body_ids_end_with_their_body(self):
        result = self.program.eval("""
            const ipc = window.__WEFT_IPC__;
            const rid = await ipc.invoke('http', 'fetch', {clientConfig: {method: 'GET',
                url: 'https://app.brenox.com/bytes?n=3', headers: [], data: null}});
            const answer = await ipc.invoke('http', 'fetch_send', {rid});
            const pieces = [];
            for (;;) {
              const piece = await ipc.invoke('http', 'fetch_read_body', {rid: answer.rid});
              if (piece === null) break;
              pieces.push([...new Uint8Array(piece)]);
            }
            let again;
            try { await ipc.invoke('http', 'fetch_read_body', {rid: answer.rid}); again = 'read'; }
            catch (e) { again = e.message; }
            let resend;
            try { await ipc.invoke('http', 'fetch_send', {rid}); resend = 'sent'; } catch (e) { resend = e.message; }
            const unread = await ipc.invoke('http', 'fetch_send', {rid: await ipc.invoke('http', 'fetch',
                {clientConfig: {url: 'https://app.brenox.com/bytes?n=3'}})});
            return {status: answer.status, pieces, again, resend, unread: unread.rid};""")
        self.assertEqual(result["status"], 200)
        self.assertEqual(result["pieces"], [[0, 1, 2]])
        self.assertRegex(result["again"], r"^no body \d+")
        self.assertRegex(result["resend"], r"^no request \d+")
        # A body left unread goes when its page is replaced.
        open_page(self.program, "/test/bridge.html")
        again = self.program.eval("try { await window.__WEFT_IPC__.invoke('http', 'fetch_read_body', {rid: %d}); "
                                  "return 'read'; } catch (e) { return e.message; }" % result["unread"])
        self.assertRegex(again, r"^no body \d+")


if __name__ == "__main__":
    main()
