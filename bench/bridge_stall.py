"""The longest stall of the main thread (which draws every window) that one large or wide input to
the command bridge causes, measured in the test build as the main thread's processor time for one
piece of work (WEFT_TEST_TIME_MAIN_WORK and the test control's "stats"), and the longest answer time
of the main loop to a request of the test control sent every 20 ms meanwhile (which also sees work
that is not timed, such as WebKit's own). Each input runs in a fresh
program: a call with 100 000 keys and one with 50 000, a 100 MB text argument, 100 MB of bytes, and one window move heard
by 100 000 listeners (or as many as the bridge takes).

usage: python3 bench/bridge_stall.py <brenox test build binary>
Prints one JSON line: per input, the longest main-thread work in ms, what it was, the longest main
loop answer in ms, the call's answer and the wall time of the whole input in s.
"""
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402

SETTLE = "return (%s).then(() => 'answered', (e) => e.message);"

WIDE_CALL = "const args = {}; for (let i = 0; i < %d; i++) args['k' + i] = i;\n" + \
    SETTLE % "window.__WEFT_IPC__.invoke('app', 'name', args)"

INPUTS = {
    "call_100k_keys": WIDE_CALL % 100_000,
    "call_50k_keys": WIDE_CALL % 50_000,
    "string_100mb": SETTLE % "window.__WEFT_IPC__.invoke('path', 'basename', {path: 'x'.repeat(100000000)})",
    "bytes_100mb": SETTLE % ("window.__WEFT_IPC__.invoke('image', 'new', "
                             "{rgba: new Uint8Array(100000000), width: 5000, height: 5000})"),
    "listeners_100k_move": """
        const ipc = window.__WEFT_IPC__;
        window.heard = 0;
        let added = 0;
        try { for (; added < 100000; added++) await ipc.listen('weft://move', () => window.heard++); }
        catch (e) { /* the bridge's bound */ }
        window.listeners = added;
        return 'listening: ' + added;""",
}


class LoopProbe:
    """Asks the main loop for the window list every 20 ms and keeps the longest wait for an answer."""

    def __init__(self, program):
        self.program, self.longest, self.running = program, 0.0, True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            started = time.monotonic()
            self.program.control({"op": "windows"}, timeout=900)
            self.longest = max(self.longest, time.monotonic() - started)
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.thread.join()
        return round(self.longest * 1000, 1)


def measure(name, script):
    desktop = harness.Desktop()
    try:
        program = desktop.start(WEFT_TEST_TIME_MAIN_WORK=1)
        harness.wait_for_page(program, "/index.html")
        harness.open_page(program, "/test/bridge.html")
        probe = LoopProbe(program)
        started = time.monotonic()
        answer = program.eval(script, timeout=900)
        if name == "listeners_100k_move":
            wid = program.window_id()
            desktop.x("xdotool", "windowmove", wid, "300", "200")
            harness.wait_for(lambda: program.eval("return window.heard >= window.listeners", timeout=900),
                             timeout=900, interval=0.2, what="the move heard")
        wall = time.monotonic() - started
        loop_ms = probe.stop()
        stats = program.control({"op": "stats"})
        program.stop()
        return {"longest_main_work_ms": round(stats["longest_main_work_us"] / 1000, 1), "what": stats["what"],
                "longest_loop_answer_ms": loop_ms,
                "answer": answer if len(str(answer)) < 120 else str(answer)[:120], "wall_s": round(wall, 1)}
    finally:
        desktop.close()


def main():
    harness.BIN = sys.argv[1]
    print(json.dumps({name: measure(name, script) for name, script in INPUTS.items()}))


if __name__ == "__main__":
    main()
