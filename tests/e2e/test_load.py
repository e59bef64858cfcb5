"""Many pages calling commands and making HTTP requests at once, from several windows: every call is
answered exactly once, the native process's memory stays bounded, and no piece of the main thread's
work for a page's command holds it for longer than one frame."""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import SANITIZED, main, wait_for, wait_for_page  # noqa: E402
from http_tests import LoopbackTest  # noqa: E402

FRAME_US = 16_000
# Measured: 3 to 10 MB of growth over the measured rounds once warm; the bound leaves room for the
# allocator's and WebKit's caches settling. The longest main-thread work measured: under 2 ms.
RSS_GROWTH_BOUND_KB = 64 * 1024

# Counts, on the page, every call the bridge carries (by its id, as the page's entry point sends it
# and as its answer comes back) and every "load" event emitted; the workload then runs its lanes.
COUNTERS = """
window.requested = new Map();
window.answers = new Map();
window.emitted = 0;
const count = (map, detail) => {
  const id = JSON.parse(detail).id;
  map.set(id, (map.get(id) || 0) + 1);
};
document.addEventListener('weft-ipc-request', (e) => count(window.requested, e.detail));
document.addEventListener('weft-ipc-response', (e) => count(window.answers, e.detail));
window.heard = 0;
await window.__WEFT_IPC__.listen('load', () => window.heard++);
return null;
"""

WORKLOAD = """
const ipc = window.__WEFT_IPC__;
const http = window.__WEFT_HTTP__;
const calls = [
  () => ipc.invoke('app', 'name'),
  () => ipc.invoke('path', 'join', {paths: ['a', 'b', '..', 'c']}),
  () => ipc.invoke('window', 'is_maximized'),
  () => ipc.invoke('window', 'inner_size'),
  () => ipc.invoke('event', 'emit', {event: 'load', payload: {n: 1}}).then(() => window.emitted++),
  () => ipc.invoke('window', 'destroy').catch((e) => e.message),
  () => http.fetch('https://app.brenox.com/hello').then((r) => r.text()),
  () => http.fetch('https://app.brenox.com/bytes?n=262144').then((r) => r.arrayBuffer()),
];
let started = 0;
const deadline = performance.now() + %d;
async function lane() {
  while (performance.now() < deadline) await calls[started++ %% calls.length]();
}
await Promise.all(Array.from({length: 16}, lane));
return started;
"""

# What the counters hold once the lanes are done: calls sent, those answered other than exactly once,
# events emitted and heard.
TALLY = """
const wrong = [...window.requested.keys()].filter((id) => window.answers.get(id) !== 1);
const stray = [...window.answers.keys()].filter((id) => !window.requested.has(id));
return {sent: window.requested.size, wrong: wrong.concat(stray).slice(0, 10),
        emitted: window.emitted, heard: window.heard};
"""


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


class Load(LoopbackTest):
    def test_concurrent_calls_and_requests_from_several_windows(self):
        program = self.start(WEFT_TEST_TIME_MAIN_WORK=1, **self.servers.program_env())
        wait_for_page(program, "/index.html")
        labels = ["main", "window-1", "window-2"]
        for label in labels[1:]:
            program.control({"op": "open", "label": label, "url": "test/bridge.html"})
            wait_for_page(program, "/test/bridge.html", label)
        for label in labels:
            program.eval(COUNTERS, label)
        # A warm-up round, then the measured rounds: memory after them stays near what it was.
        program.eval(WORKLOAD % 2000)
        before = rss_kb(program.proc.pid)
        results = {}

        def run(label):
            results[label] = program.eval(WORKLOAD % 8000, label, timeout=120)

        threads = [threading.Thread(target=run, args=(label,)) for label in labels]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        time.sleep(1)
        after = rss_kb(program.proc.pid)
        tallies = {label: program.eval(TALLY, label) for label in labels}
        for label, tally in tallies.items():
            self.assertEqual(tally["wrong"], [], f"{label}: calls not answered exactly once")
            self.assertGreater(results[label], 100, label)
            self.assertGreater(tally["sent"], results[label], label)  # each fetch is several calls
        # Every window listens to "load": each hears every event emitted from any window.
        emitted = sum(tally["emitted"] for tally in tallies.values())
        self.assertGreater(emitted, 0)
        for label in labels:
            wait_for(lambda: program.eval("return window.heard", label) >= emitted, 30,
                     what=f"{label} to hear {emitted} events")
            self.assertEqual(program.eval("return window.heard", label), emitted, label)
        self.assertLess(after - before, RSS_GROWTH_BOUND_KB, f"RSS grew from {before} kB to {after} kB")
        stats = program.control({"op": "stats"})
        if not SANITIZED:
            self.assertLess(stats["longest_main_work_us"], FRAME_US, f"the main thread was held too long: {stats}")


if __name__ == "__main__":
    main()
