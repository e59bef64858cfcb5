"""Start-up to the first page script, and the native process's resident memory after start, of the
program against a bare WebKitGTK program (the reference harness in ../shared/bench/bare-webkit), in
the same run on the same X server and session bus.

usage: python3 bench/startup.py <brenox test build> <bare-webkit build folder> [runs]
Prints one JSON line with the medians and the ratios.
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def bare_run(desktop, folder, *args):
    out = subprocess.run([os.path.join(folder, "t0exec"), os.path.join(folder, "bare"), *args], env=desktop.env(),
                         capture_output=True, text=True, timeout=120)
    return json.loads(next(l for l in out.stdout.splitlines() if l.startswith('{"bench"')))


def brenox_run(desktop):
    started = time.time() * 1000
    program = desktop.start()
    harness.wait_for_page(program, "/index.html")
    dcl = program.eval("return performance.timing.domContentLoadedEventStart")
    time.sleep(0.5)  # let the first frames settle before reading memory
    memory = rss_kb(program.proc.pid)
    program.stop()
    return dcl - started, memory


def main():
    brenox, bare = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    harness.BIN = brenox
    desktop = harness.Desktop()
    try:
        ours = [brenox_run(desktop) for _ in range(runs)]
        theirs = [bare_run(desktop, bare)["exec_to_dcl_ms"] for _ in range(runs)]
        bare_memory = [next(p["rss_kb"] for p in bare_run(desktop, bare, "--mem", "--frame")["procs"] if p["self"])
                       for _ in range(min(runs, 5))]
        start_ms = statistics.median(t for t, _ in ours)
        bare_ms = statistics.median(theirs)
        rss = statistics.median(m for _, m in ours)
        bare_rss = statistics.median(bare_memory)
        print(json.dumps({
            "startup_to_dcl_ms": round(start_ms, 1), "bare_startup_to_dcl_ms": round(bare_ms, 1),
            "startup_ratio": round(start_ms / bare_ms, 3),
            "native_rss_kb": rss, "bare_native_rss_kb": bare_rss, "rss_ratio": round(rss / bare_rss, 3),
        }))
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
