"""The command bridge in the real window: admission by command, window label and origin; remote
pages and frames cut off from the bridge and from our scheme; events between windows."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, StaticServer, invoke, main, open_page, wait_for, wait_for_page  # noqa: E402
from x11 import send_close_request  # noqa: E402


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



# Adds a local frame to the main window's page that listens to the given events; what it hears
# collects in window.frameSaid.
ADD_FRAME = """
window.frameSaid = [];
const ready = new Promise((resolve) => window.addEventListener('message', (e) => {
  const said = JSON.parse(e.data);
  if (said.ready || said.error) resolve(said); else window.frameSaid.push(said);
}));
const frame = document.createElement('iframe');
frame.src = '/test/frame.html?listen=' + encodeURIComponent(%s);
document.body.appendChild(frame);
return ready;
"""


class Owners(DesktopTest):
    """Listeners belong to the frame that registered them, resources to the page that made them."""

    def setUp(self):
        super().setUp()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")
        open_page(self.program, "/test/bridge.html")  # a page that takes no close request itself

    def add_frame(self, *events):
        self.assertEqual(self.program.eval(ADD_FRAME % json.dumps(",".join(events))), {"ready": True})

    def test_a_local_frame_hears_its_own_events(self):
        self.program.eval("""
            window.received = [];
            await window.__WEFT_IPC__.listen('top-only', (e) => window.received.push(e.payload));
            return null;""")
        self.add_frame("ping")
        self.program.eval("await window.__WEFT_IPC__.emit('ping', 1); await window.__WEFT_IPC__.emit('top-only', 2); "
                          "return null")
        wait_for(lambda: self.program.eval("return window.frameSaid.length && window.received.length"),
                 what="both events")
        time.sleep(0.3)
        self.assertEqual(self.program.eval("return [window.frameSaid, window.received]"),
                         [[{"event": "ping", "payload": 1}], [2]])

    def test_a_frame_that_takes_the_close_request_hears_it(self):
        self.add_frame("weft://close-requested")
        send_close_request(self.desktop.display, self.program.window_id())
        wait_for(lambda: invoke(self.program, "window", "is_visible") == {"ok": False}, what="the window hidden")
        self.assertEqual(self.program.eval("return window.frameSaid"),
                         [{"event": "weft://close-requested", "payload": None}])

    def test_a_removed_frame_takes_no_more_close_requests(self):
        self.add_frame("weft://close-requested")
        # The call goes out after the removed frame's goodbye, and is answered after it was heard.
        self.program.eval("document.querySelector('iframe').remove(); "
                          "await window.__WEFT_IPC__.invoke('app', 'name'); return null")
        send_close_request(self.desktop.display, self.program.window_id())
        self.assertEqual(self.program.wait(), 0)  # the last window closed

    def test_resources_end_with_the_page_that_made_them(self):
        make = "return window.__WEFT_IPC__.invoke('image', 'new', {rgba: new Uint8Array(4), width: 1, height: 1})"
        rid = self.program.eval(make)
        self.assertEqual(invoke(self.program, "image", "size", {"rid": rid}), {"ok": {"width": 1, "height": 1}})
        self.program.control({"op": "open", "label": "window-1", "url": "test/bridge.html"})
        wait_for_page(self.program, "/test/bridge.html", "window-1")
        self.assertEqual(invoke(self.program, "image", "size", {"rid": rid}, window="window-1"),
                         {"error": f"no image with id {rid}"})
        open_page(self.program, "/test/blank.html")
        self.assertEqual(invoke(self.program, "image", "size", {"rid": rid}), {"error": f"no image with id {rid}"})
        self.assertEqual(invoke(self.program, "resources", "close", {"rid": rid}), {"error": "no such resource"})


class EventNames(DesktopTest):
    def test_pages_cannot_emit_the_programs_own_events(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        open_page(program, "/test/bridge.html")
        program.eval("window.heard = []; await window.__WEFT_IPC__.listen('weft://close-requested', "
                     "() => window.heard.push(1)); return null")
        for name in ["weft://close-requested", "weft://resize", "updater://progress", "deep-link://new-url",
                     "deep-link-received"]:
            for command, args in [("emit", {"event": name}), ("emit_to", {"event": name, "target": "main"})]:
                with self.subTest(name=name, command=command):
                    self.assertEqual(invoke(program, "event", command, args),
                                     {"error": f"the event name {name} is reserved for the program"})
        self.assertEqual(invoke(program, "event", "emit", {"event": "weft-like:name"}), {"ok": None})
        time.sleep(0.3)
        self.assertEqual(program.eval("return window.heard"), [])


# Calls the command with a text holding a lone surrogate; answers how the call settled, or "pending".
LONE_SURROGATE = """
const lone = '\\u{1F600} smile'.slice(0, 1);
const call = window.__WEFT_IPC__.invoke(%s, %s, %s).then((v) => ({ok: v}), (e) => ({error: e.message}));
return Promise.race([call, new Promise((r) => setTimeout(() => r('pending'), 5000))]);
"""


class Decoding(DesktopTest):
    def test_a_call_with_a_lone_surrogate_settles(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        self.assertEqual(program.eval(LONE_SURROGATE % ("'path'", "'basename'", "{path: 'a/' + lone}")),
                         {"ok": "\ufffd"})
        self.assertEqual(program.eval(LONE_SURROGATE % ("'path'", "'basename'", "{['k' + lone]: 1}")),
                         {"error": "path must be a text"})
        # A call text that page script wrote itself, holding the lone surrogate raw, settles too.
        answer = program.eval("""
            const lone = '\\u{1F600}'.slice(0, 1);
            const raw = new Promise((resolve) => document.addEventListener('weft-ipc-response',
              (e) => resolve(e.detail), {once: true}));
            const text = '{"id": 991, "family": "path", "command": "basename", "args": {"path": "' + lone + '"}}';
            document.dispatchEvent(new CustomEvent('weft-ipc-request', {detail: text}));
            return JSON.parse(await raw);""")
        self.assertEqual(answer["id"], 991)
        self.assertIn(answer, [{"id": 991, "ok": True, "value": "\ufffd"},
                               {"id": 991, "ok": False, "error": "malformed call"}])


if __name__ == "__main__":
    main()
