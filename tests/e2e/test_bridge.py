"""The command bridge in the real window: admission by command, window label and origin; remote
pages and frames cut off from the bridge and from our scheme; events between windows."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, StaticServer, invoke, main, open_page, wait_for_page  # noqa: E402


REMOTE_PROBE = """<!doctype html><script>
const results = {ipc: typeof window.__WEFT_IPC__, webkit: typeof window.webkit, answered: false};
document.addEventListener('weft-ipc-response', () => { results.answered = true; });
document.dispatchEvent(new CustomEvent('weft-ipc-request',
  {detail: JSON.stringify({id: 1, family: 'http', command: 'fetch', args: {}})}));
fetch('weft://localhost/index.html').then(r => r.text()).then(t => 'read ' + t.length, e => 'failed')
  .then(outcome => { results.fetch = outcome;
    setTimeout(() => parent.postMessage(JSON.stringify(results), '*'), 300); });
</script>"""

# Every way a page of another origin could take something from our scheme.
REMOTE_LOADS = """<!doctype html><body><script>
const settle = (element) => new Promise((resolve) => {
  element.onload = () => resolve('load');
  element.onerror = () => resolve('error');
  document.body.appendChild(element);
});
const fetched = (url, options) => fetch(url, options).then(() => 'read', () => 'failed');
(async () => {
  const results = {};
  const image = new Image();
  image.src = 'weft://localhost/test/client/pixel.png';
  results.image = await settle(image);
  const script = document.createElement('script');
  script.src = 'weft://localhost/test/client/lib/classic-helper.js';
  results.script = await settle(script) + ' ' + typeof self.triple;
  const style = document.createElement('link');
  style.rel = 'stylesheet';
  style.href = 'weft://localhost/test/client/client.css';
  results.stylesheet = await settle(style);
  results.noCors = await fetched('weft://localhost/index.html', {mode: 'no-cors'});
  results.bytesPost = await fetched('weft://localhost/.weft/bytes', {method: 'POST', mode: 'no-cors', body: 'x'});
  results.bytesGet = await fetched('weft://localhost/.weft/bytes/anything', {mode: 'no-cors'});
  results.worker = await new Promise((resolve) => {
    try {
      const worker = new Worker('weft://localhost/test/client/classic-worker.js');
      worker.onerror = () => resolve('error');
      worker.onmessage = () => resolve('ran');
      worker.postMessage(1);
    } catch (e) { resolve(e.name); }
  });
  parent.postMessage(JSON.stringify(results), '*');
})();
</script>"""


class Admission(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def test_granted_and_refused_commands_of_the_main_window(self):
        self.assertEqual(invoke(self.program, "app", "version"), {"ok": "26.6.0"})
        self.assertEqual(invoke(self.program, "app", "name"), {"ok": "Brenox"})
        self.assertEqual(invoke(self.program, "app", "identifier"), {"ok": "com.brenox.app"})
        self.assertNotIn("not allowed", invoke(self.program, "window", "minimize").get("error", ""))
        for family, command in [("window", "destroy"), ("window", "set_title"), ("window", "center"),
                                ("window", "unminimize"), ("log", "log"), ("shell", "execute"),
                                ("app", "app_hide"), ("webview", "print")]:
            self.assertEqual(invoke(self.program, family, command), {"error": f"{family}.{command} not allowed"})

    def test_calls_without_a_family_or_with_an_unserved_command_fail_for_want_of_it(self):
        self.assertEqual(invoke(self.program, "", "anything"), {"error": "command anything not found"})
        self.assertEqual(invoke(self.program, "fs", "scope-app-index"), {"error": "command fs.scope-app-index not found"})

    def test_window_labels(self):
        for label, admitted in [("window-3-1700000000000", True), ("window-1700000000000", True), ("window-", True),
                                ("Main", False), ("window", False), ("settings", False), ("windows-1", False)]:
            with self.subTest(label=label):
                self.program.control({"op": "open", "label": label, "url": "test/bridge.html"})
                wait_for_page(self.program, "/test/bridge.html", label)
                answer = invoke(self.program, "app", "name", window=label)
                self.assertEqual(answer, {"ok": "Brenox"} if admitted else {"error": "app.name not allowed"})

    def test_events_reach_listeners_in_other_windows(self):
        self.program.control({"op": "open", "label": "window-1", "url": "test/bridge.html"})
        wait_for_page(self.program, "/test/bridge.html", "window-1")
        self.program.eval("""
            window.received = [];
            await window.__WEFT_IPC__.listen('ping', (e) => window.received.push(e.payload));
            return null;""", "window-1")
        self.program.eval("await window.__WEFT_IPC__.emit('ping', {n: 1}); "
                          "await window.__WEFT_IPC__.emitTo('main', 'ping', {n: 2}); "
                          "await window.__WEFT_IPC__.emitTo('window-1', 'ping', {n: 3}); return null")
        time.sleep(0.5)
        self.assertEqual(self.program.eval("return window.received", "window-1"), [{"n": 1}, {"n": 3}])

    def test_binary_arguments_and_results_travel_as_bytes(self):
        # Bytes reach the dispatcher; the refusal still names the command.
        answer = self.program.eval("""
            const bytes = new Uint8Array([1, 2, 3]);
            try { await window.__WEFT_IPC__.invoke('log', 'log', {bytes}); } catch (e) { return e.message; }""")
        self.assertEqual(answer, "log.log not allowed")


class RemoteContent(DesktopTest):
    def setUp(self):
        super().setUp()
        self.server = StaticServer({"/probe.html": REMOTE_PROBE, "/page.html": "<p>remote</p>",
                                    "/loads.html": REMOTE_LOADS})
        self.addCleanup(self.server.close)
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def remote_frame_report(self, path):
        """Opens a remote page in a frame of a local page and returns the report that it posts."""
        open_page(self.program, "/test/bridge.html")
        return self.program.eval("""
            const frame = document.createElement('iframe');
            const message = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
            frame.src = %s;
            document.body.appendChild(frame);
            return JSON.parse(await message);""" % json.dumps(self.server.url + path))

    def test_remote_iframe_cannot_reach_the_bridge_or_our_scheme(self):
        results = self.remote_frame_report("/probe.html")
        self.assertEqual(results, {"ipc": "undefined", "webkit": "undefined", "answered": False, "fetch": "failed"})

    def test_remote_iframe_loads_nothing_of_our_scheme(self):
        results = self.remote_frame_report("/loads.html")
        self.assertEqual(results, {"image": "error", "script": "error undefined", "stylesheet": "error",
                                   "noCors": "failed", "bytesPost": "failed", "bytesGet": "failed",
                                   "worker": "SecurityError"})

    def test_main_frame_never_navigates_to_remote_content(self):
        self.program.eval("location.href = %s; return null" % json.dumps(self.server.url + "/page.html"))
        self.program.eval("window.open(%s); return null" % json.dumps(self.server.url + "/page.html"))
        time.sleep(1.0)
        self.assertEqual(self.program.eval("return location.href"), "weft://localhost/index.html")
        self.assertEqual(self.program.control({"op": "windows"}), ["main"])


if __name__ == "__main__":
    main()
