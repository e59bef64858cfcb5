"""Servers on 127.0.0.1 under the program's real host names, for the HTTP plug-in's tests.

The program of a test build resolves every host name to 127.0.0.1 (WEFT_TEST_RESOLVE_LOOPBACK=1) and
trusts a test certificate authority (WEFT_TEST_CA_FILE), so "https://app.brenox.com/" reaches the
HTTPS server here. Ports 443 and 80 are the real ones: tests that use this module hold the CTest
resource lock "port443" and never run at the same time.

Every accepted connection and every request is counted by host and port, so a test can prove that
a refused address was never contacted.
"""
import http.server
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse

CERT_NAMES = ["app.brenox.com", "*.brenox.com", "brenox.com", "evil.test"]
BLOCK = bytes(range(256)) * 4096  # 1 MiB


def make_certificates(folder):
    """A test CA and a server certificate for CERT_NAMES signed by it; returns (ca, cert, key) paths."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, name) for name in ("server.key", "server.csr", "server.pem"))
    extensions = os.path.join(folder, "server.ext")
    with open(extensions, "w") as out:
        out.write("subjectAltName=" + ",".join("DNS:" + name for name in CERT_NAMES) + "\n"
                  "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n")
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Weft Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=app.brenox.com")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", extensions)
    return ca, cert, key


class Traffic:
    """What the servers saw: connections per port, requests as (host, port, path, headers)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.connections = {}
        self.requests = []
        self.disconnects = []

    def connected(self, port):
        with self.lock:
            self.connections[port] = self.connections.get(port, 0) + 1

    def total(self):
        with self.lock:
            return sum(self.connections.values()), len(self.requests)


def _handler(traffic, port):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _record(self, body):
            with traffic.lock:
                traffic.requests.append({"host": self.headers.get("Host"), "port": port, "path": self.path,
                                         "method": self.command, "headers": dict(self.headers.items()),
                                         "body": body})

        def _reply(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def _serve(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            self._record(body)
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query))
            route = getattr(self, "route_" + url.path.strip("/").replace("-", "_"), None)
            if route is None:
                return self._reply(404, b"no such route")
            route(query, body)

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = _serve

        def route_hello(self, query, body):
            self._reply(200, f"hello from {self.headers.get('Host')}".encode(), [("Content-Type", "text/plain")])

        def route_echo(self, query, body):
            answer = {"method": self.command, "headers": {k.lower(): v for k, v in self.headers.items()},
                      "body": body.decode("latin-1")}
            self._reply(200, json.dumps(answer).encode(), [("Content-Type", "application/json"),
                                                           ("X-Reply", "caf\u00e9".encode().decode("latin-1"))])

        def route_set_cookie(self, query, body):
            self._reply(200, b"set", [("Set-Cookie", f"{query['name']}={query['value']}; Max-Age=3600; Path=/; "
                                                     "Secure; HttpOnly; SameSite=Lax")])

        def route_set_cookies(self, query, body):
            """`n` cookies "<prefix>0=1" ... in one response."""
            self._reply(200, b"set", [("Set-Cookie", f"{query['prefix']}{i}=1; Max-Age=3600; Path=/; Secure")
                                      for i in range(int(query["n"]))])

        def route_redirect(self, query, body):
            self._reply(int(query.get("status", "302")), b"", [("Location", query["to"])])

        def route_bytes(self, query, body):
            size = int(query["n"])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            view = memoryview(BLOCK)
            while size > 0:
                step = min(size, len(BLOCK))
                self.wfile.write(view[:step])
                size -= step

        def route_trickle(self, query, body):
            """1 MiB at once, then a byte every 50 ms until the client goes away (at most 60 s)."""
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.wfile.write(BLOCK)
            self._until_gone(lambda: self.wfile.write(b"x"))

        def route_stall(self, query, body):
            """Sends nothing until the client goes away (at most 60 s)."""
            self._until_gone(lambda: None)

        def _until_gone(self, tick):
            deadline = time.monotonic() + 60
            self.connection.settimeout(0.05)
            try:
                while time.monotonic() < deadline:
                    tick()
                    self.wfile.flush()
                    try:
                        if self.connection.recv(1, 0) == b"":
                            break
                    except (TimeoutError, ssl.SSLWantReadError, BlockingIOError):
                        pass
            except (OSError, ssl.SSLError):
                pass
            with traffic.lock:
                traffic.disconnects.append(self.path)
            self.close_connection = True

    return Handler


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, traffic, tls):
        super().__init__(("127.0.0.1", port), _handler(traffic, port))
        self.traffic, self.port, self.tls = traffic, port, tls

    def get_request(self):
        sock, address = super().get_request()
        self.traffic.connected(self.port)
        if self.tls:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        try:
            if self.tls:
                request.do_handshake()
            super().finish_request(request, client_address)
        except (OSError, ssl.SSLError):
            pass

    def handle_error(self, request, client_address):
        pass


class LoopbackServers:
    """HTTPS on 443 and 8443, HTTP on 80, all on 127.0.0.1, with a fresh test CA."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="weft-http-")
        self.ca, cert, key = make_certificates(self.folder)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        self.traffic = Traffic()
        self.servers = [_Server(443, self.traffic, tls), _Server(8443, self.traffic, tls),
                        _Server(80, self.traffic, None)]
        for server in self.servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def program_env(self):
        """What the program needs to reach these servers under their real names."""
        return {"WEFT_TEST_CA_FILE": self.ca, "WEFT_TEST_RESOLVE_LOOPBACK": "1"}

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)
