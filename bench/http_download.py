"""Download throughput of the HTTP plug-in: a body from a loopback HTTPS server through
window.__WEFT_HTTP__.fetch into a page ArrayBuffer, against curl fetching the same address in the
same run. Prints MB/s (10^6 bytes per second) of both, the median of several runs, and their ratio.

Needs the test build (BRENOX_BIN=<out/...>/brenox, built with -DBRENOX_TEST_BUILD=ON), root or
another way to bind port 443 on 127.0.0.1, Xvfb, dbus-daemon, openssl and curl.

    BRENOX_BIN=out/test/brenox python3 bench/http_download.py [--size-mb 100] [--runs 3] [--reference]

--reference adds the webview's own fetch of the same bytes from a plain HTTP loopback server, the
ceiling of any way into a page on this machine.
"""
import argparse
import http.server
import json
import os
import statistics
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Desktop, open_page, wait_for_page  # noqa: E402
from loopback_servers import BLOCK, LoopbackServers  # noqa: E402

PAGE_DOWNLOAD = """
const started = performance.now();
const response = await %s(%s);
const bytes = await response.arrayBuffer();
return {bytes: bytes.byteLength, seconds: (performance.now() - started) / 1000};
"""


def curl_download(url, ca):
    out = subprocess.run(["curl", "-sS", "-o", "/dev/null", "--cacert", ca, "--resolve", "app.brenox.com:443:127.0.0.1",
                          "-w", "%{size_download} %{time_total}", url], check=True, capture_output=True, text=True)
    size, seconds = out.stdout.split()
    return int(size), float(seconds)


def plain_server(size):
    """A plain HTTP server on a free loopback port that any origin may read, for --reference."""
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            left = size
            while left > 0:
                self.wfile.write(BLOCK[:min(left, len(BLOCK))])
                left -= len(BLOCK)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=int, default=100, help="body size in MiB (default 100)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--reference", action="store_true")
    args = parser.parse_args()
    size = args.size_mb << 20
    url = f"https://app.brenox.com/bytes?n={size}"

    servers = LoopbackServers()
    desktop = Desktop()
    program = None
    try:
        program = desktop.start(**servers.program_env())
        wait_for_page(program, "/index.html")
        open_page(program, "/test/blank.html")
        fetch = "window.__WEFT_HTTP__.fetch"
        program.eval(PAGE_DOWNLOAD % (fetch, '"https://app.brenox.com/bytes?n=1000"'))  # warm up
        curl_download(url.replace(str(size), "1000"), servers.ca)

        plugin, curl, reference = [], [], []
        reference_server = plain_server(size) if args.reference else None
        for _ in range(args.runs):
            result = program.eval(PAGE_DOWNLOAD % (fetch, f'"{url}"'), timeout=600)
            assert result["bytes"] == size, result
            plugin.append(size / result["seconds"] / 1e6)
            got, seconds = curl_download(url, servers.ca)
            assert got == size, got
            curl.append(size / seconds / 1e6)
            if reference_server:
                address = f'"http://127.0.0.1:{reference_server.server_port}/"'
                result = program.eval(PAGE_DOWNLOAD % ("fetch", address), timeout=600)
                reference.append(size / result["seconds"] / 1e6)

        plugin_mbs, curl_mbs = statistics.median(plugin), statistics.median(curl)
        print(f"body: {args.size_mb} MiB, runs: {args.runs} (median)")
        print(f"plug-in into a page ArrayBuffer: {plugin_mbs:8.1f} MB/s   runs: "
              + ", ".join(f"{v:.1f}" for v in plugin))
        print(f"curl to /dev/null:               {curl_mbs:8.1f} MB/s   runs: " + ", ".join(f"{v:.1f}" for v in curl))
        if reference:
            print(f"webview's own fetch (http):      {statistics.median(reference):8.1f} MB/s   runs: "
                  + ", ".join(f"{v:.1f}" for v in reference))
        print(f"ratio plug-in / curl: {plugin_mbs / curl_mbs:.3f} (target: at least 0.5)")
        print(json.dumps({"bridge_mb_per_s": round(plugin_mbs, 1), "curl_mb_per_s": round(curl_mbs, 1),
                          "ratio": round(plugin_mbs / curl_mbs, 3)}))
    finally:
        if program:
            program.stop()
        desktop.close()
        servers.close()


if __name__ == "__main__":
    main()
