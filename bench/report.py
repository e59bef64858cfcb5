"""Runs every benchmark of the project and prints one table. Each compared figure is a ratio measured
in the same run. usage: python3 bench/report.py <bench build folder> <bare-webkit build folder>"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def gbench(build, name, filter_=None):
    args = [os.path.join(build, "bench", name), "--benchmark_format=json"]
    if filter_:
        args.append(f"--benchmark_filter={filter_}")
    out = subprocess.run(args, capture_output=True, text=True, timeout=1800)
    if out.returncode != 0:
        raise RuntimeError(out.stderr[-500:])
    return {b["name"].split("/")[0]: b for b in json.loads(out.stdout)["benchmarks"]}


def script(name, *args, env=None):
    out = subprocess.run([sys.executable, os.path.join(HERE, name), *args], capture_output=True, text=True,
                         timeout=1800, env=env)
    lines = [l for l in out.stdout.splitlines() if l.startswith("{")]
    if not lines:
        raise RuntimeError(out.stderr[-500:])
    return json.loads(lines[-1])


def seconds(bench, unit_to_s={"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}):
    return bench["real_time"] * unit_to_s[bench["time_unit"]]


def main():
    build, bare = sys.argv[1], sys.argv[2]
    brenox = os.path.join(build, "brenox")
    rows = []

    def row(what, figure, reference="", ratio=""):
        rows.append((what, figure, reference, ratio))

    def attempt(what, fn):
        try:
            fn()
        except Exception as error:  # a benchmark that cannot run here is reported, not hidden
            row(what, f"not measured: {str(error).strip().splitlines()[-1] if str(error).strip() else error}")

    def grants():
        b = gbench(build, "grants_bench", "BM_BuildAuthority|BM_AdmitCommand")
        row("context build: catalogues + the resolved command set", f"{seconds(b['BM_BuildAuthority']) * 1e6:.0f} µs",
            "target < 1 ms")
        row("command admission", f"{seconds(b['BM_AdmitCommand']) * 1e9:.0f} ns")

    def assets():
        b = gbench(build, "assets_bench", "BM_Lookup$|BM_ServeAll|BM_PlainBrotliAll")
        row("asset lookup per path", f"{seconds(b['BM_Lookup']) * 1e9:.1f} ns", "target < 100 ns")
        serve, plain = seconds(b["BM_ServeAll"]), seconds(b["BM_PlainBrotliAll"])
        row("serving 75 MB of assets vs plain Brotli decoding", f"{serve * 1e3:.0f} ms", f"{plain * 1e3:.0f} ms",
            f"{plain / serve:.2f}")

    def cookies():
        b = gbench(build, "cookie_jar_bench")
        row("HTTP client start with a full cookie jar (3000 cookies)", f"{seconds(b['BM_StartWithFullJar']) * 1e3:.0f} ms",
            f"empty jar {seconds(b['BM_StartWithEmptyJar']) * 1e3:.1f} ms")

    def ipc():
        r = script("ipc.py", brenox, os.path.join(bare, "bare"))
        row("small-call round trips page -> native -> page", f"{r['bridge_calls_per_s']:.0f} calls/s",
            f"bare WebKitGTK {r['bare_calls_per_s']:.0f} calls/s", f"{r['ratio']:.2f}")
        row("10 MB binary result", f"{r['binary_10mb_result_ms']} ms")

    def bridge_stall():
        r = script("bridge_stall.py", brenox)
        for name, what in [("call_100k_keys", "a call with 100 000 keys"), ("call_50k_keys", "a call with 50 000 keys"),
                           ("string_100mb", "a 100 MB text argument"),
                           ("bytes_100mb", "100 MB of bytes"),
                           ("listeners_100k_move", "a window move with 100 000 listeners")]:
            row(f"longest main-thread stall: {what}",
                f"{r[name]['longest_main_work_ms']} ms of work, main loop answered within "
                f"{r[name]['longest_loop_answer_ms']} ms ({r[name]['answer']})", "target < 16 ms (one frame)")

    def http():
        r = script("http_download.py", env={**os.environ, "BRENOX_BIN": brenox})
        row("100 MB HTTP download into a page ArrayBuffer", f"{r['bridge_mb_per_s']:.0f} MB/s",
            f"curl {r['curl_mb_per_s']:.0f} MB/s", f"{r['ratio']:.2f}")

    def startup():
        r = script("startup.py", brenox, bare)
        row("start-up to the first page script (DOMContentLoaded)", f"{r['startup_to_dcl_ms']:.0f} ms",
            f"bare WebKitGTK {r['bare_startup_to_dcl_ms']:.0f} ms", f"{r['startup_ratio']:.2f}")
        row("resident memory of the native process after start", f"{r['native_rss_kb'] / 1024:.0f} MiB",
            f"bare WebKitGTK {r['bare_native_rss_kb'] / 1024:.0f} MiB", f"{r['rss_ratio']:.2f}")

    def second_launch():
        r = script("second_launch.py", brenox)
        row("second launch to the event in the running page", f"{r['launch_to_event_ms']['median']:.0f} ms (median)")

    for what, fn in [("context build", grants), ("assets", assets), ("cookie jar", cookies), ("IPC", ipc),
                     ("bridge stalls", bridge_stall), ("HTTP", http), ("start-up", startup),
                     ("second launch", second_launch)]:
        attempt(what, fn)

    print("| measure | figure | reference in the same run | ratio |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
