"""Round trips page -> native -> page through the command bridge, against a bare WebKitGTK page that
calls a native handler doing nothing (the reference harness in ../shared/bench/bare-webkit), in the
same run, on the same X server and session bus.

usage: python3 bench/ipc.py <brenox test build> <bare binary> [calls] [rounds]
The two run in alternating rounds, so a change in the machine's load between them touches both; the
figures are the medians of the rounds. Prints one JSON line: calls per second of both, their ratio, and
the time of a 10 MB binary result.
"""
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402

# The loop runs as the page's own code, as a web client's calls do: a loop inside the function that the
# test control evaluates runs measurably slower in WebKit, and so would not measure the bridge alone.
SMALL_CALLS = """
window.__smallCalls = null;
(async () => {
  const ipc = window.__WEFT_IPC__;
  const t0 = performance.now();
  for (let i = 0; i < %d; i++) await ipc.invoke('app', 'name');
  window.__smallCalls = %d / ((performance.now() - t0) / 1000);
})();
return null;
"""
SMALL_CALLS_RESULT = "return window.__smallCalls;"

BINARY_RESULT = """
const ipc = window.__WEFT_IPC__;
const side = 1619;  // 1619 x 1619 x 4 bytes: just over 10 MB
const rid = await ipc.invoke('image', 'new', {rgba: new Uint8Array(side * side * 4), width: side, height: side});
const times = [];
for (let i = 0; i < 5; i++) {
  const t0 = performance.now();
  const bytes = await ipc.invoke('image', 'rgba', {rid});
  times.push(performance.now() - t0);
  if (bytes.byteLength !== side * side * 4) throw new Error('short result');
}
await ipc.invoke('resources', 'close', {rid});
times.sort((a, b) => a - b);
return times[2];
"""


def bare_rate(bare, calls, env):
    out = subprocess.run([bare, "--mode=ipc-reply", f"--n={calls}"], env=env, capture_output=True, text=True,
                         timeout=600)
    line = next(line for line in out.stdout.splitlines() if line.startswith('{"bench"'))
    return json.loads(line)["calls_per_s"]


def main():
    brenox, bare = sys.argv[1], sys.argv[2]
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    harness.BIN = brenox
    desktop = harness.Desktop()
    try:
        env = desktop.env()
        program = desktop.start()
        harness.wait_for_page(program, "/index.html")
        bare_rates, bridge_rates = [], []
        for _ in range(rounds):
            bare_rates.append(bare_rate(bare, calls, env))
            program.eval(SMALL_CALLS % (calls, calls))
            bridge_rates.append(harness.wait_for(lambda: program.eval(SMALL_CALLS_RESULT), timeout=600, interval=0.2,
                                                 what="the small calls to end"))
        try:
            binary_ms = program.eval(BINARY_RESULT, timeout=600)
        except harness.ScriptError as error:
            binary_ms = f"unavailable: {error}"
        program.stop()
        rate, reference = statistics.median(bridge_rates), statistics.median(bare_rates)
        print(json.dumps({
            "calls": calls,
            "rounds": rounds,
            "bridge_calls_per_s": round(rate, 1),
            "bare_calls_per_s": round(reference, 1),
            "ratio": round(rate / reference, 3),
            "binary_10mb_result_ms": binary_ms if isinstance(binary_ms, str) else round(binary_ms, 1),
        }))
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
