"""Time from a later launch with a "brenox://" link to the "deep-link-received" event in the running
program's page, and until the later launch has ended, on a private X server and session bus.

usage: python3 bench/second_launch.py <brenox test build> [launches]
Prints one JSON line with the median, minimum and maximum of both, in milliseconds.
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402

LISTEN = """
window.arrivals = {};
await window.__WEFT_IPC__.listen('deep-link-received',
  (e) => { window.arrivals[e.payload] = performance.timeOrigin + performance.now(); });
return null;"""


def main():
    harness.BIN = sys.argv[1]
    launches = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    desktop = harness.Desktop()
    try:
        program = desktop.start()
        harness.wait_for_page(program, "/index.html")
        program.eval(LISTEN)
        to_event, to_exit = [], []
        for n in range(launches):
            link = f"brenox://bench/{n}"
            started = time.time() * 1000
            subprocess.run([harness.BIN, link], env=desktop.env(), check=True, capture_output=True, timeout=60)
            to_exit.append(time.time() * 1000 - started)
            arrived = harness.wait_for(lambda: program.eval(f"return window.arrivals[{json.dumps(link)}] ?? null"),
                                       what="the event")
            to_event.append(arrived - started)
        program.stop()
    finally:
        desktop.close()

    def summary(values):
        return {"median": round(statistics.median(values), 1), "min": round(min(values), 1),
                "max": round(max(values), 1)}

    print(json.dumps({"bench": "second_launch", "launches": launches,
                      "launch_to_event_ms": summary(to_event), "launch_to_exit_ms": summary(to_exit)}))


if __name__ == "__main__":
    main()
