"""Runs the real program under its own Xvfb and private D-Bus session bus, with a temporary HOME.

Environment of the program (test runs only):
- GDK_BACKEND=x11: the tests read window properties through X11.
- NO_AT_BRIDGE=1: no accessibility bus connection attempts from GTK.
- AT_SPI_BUS_ADDRESS names a socket that does not exist: WebKit then does not ask the session bus for
  the accessibility bus, which would start an accessibility bus launcher per test (and slow start-up
  down on a busy machine); its connection attempt fails at once.
- WEBKIT_DISABLE_COMPOSITING_MODE=1: Xvfb has no GPU; WebKit then renders on the CPU without its
  EGL/compositing path, which is deterministic and starts faster. Running as root needs nothing more
  because the 4.1 API leaves WebKit's sandbox off.
- BRENOX_TRAY_LIBRARY_DIR (set for the sanitizer build's tests) names a folder with a stand-in tray
  library that the program loads instead of the system's (tests/fake-tray).
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("BRENOX_BIN", "out/test/brenox")
TRAY_LIBRARY_DIR = os.environ.get("BRENOX_TRAY_LIBRARY_DIR")
# The sanitizer build is an instrumented debug build, several times slower: its main-thread work is
# checked for what it does, not for how long it takes.
SANITIZED = os.environ.get("BRENOX_SANITIZED") == "1"


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition", program=None):
    """Polls `predicate` until it gives a true value. With `program`, a program that ends meanwhile
    fails the wait at once, with its exit status and the end of its standard error."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        if program is not None:
            program.check_alive()
        time.sleep(interval)
    raise TimeoutError(f"timed out waiting for {what}")


class Desktop:
    """An X server and a session bus of our own, and a temporary home folder."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="brenox-e2e-")
        self.runtime = os.path.join(self.home, "run")
        os.makedirs(self.runtime, mode=0o700)
        read_fd, write_fd = os.pipe()
        # -noreset: like a desktop, the server keeps running as it is when its last client leaves; a
        # reset then would break the connection of a program that restarts itself meanwhile.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus = self.dbus.stdout.readline().strip()
        self.started = 0

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WEFT_"))}
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "AT_SPI_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime, "no-accessibility-bus"),
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        })
        if TRAY_LIBRARY_DIR:
            env["WEFT_TEST_TRAY_LIBRARY_DIR"] = TRAY_LIBRARY_DIR
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def run(self, *args, timeout=60, **extra):
        """Runs the program to its end and returns the completed process."""
        return subprocess.run([BIN, *args], env=self.env(**extra), capture_output=True, text=True, timeout=timeout)

    def start(self, *args, **extra):
        self.started += 1
        control = os.path.join(self.runtime, f"control-{self.started}.sock")
        extra.setdefault("WEFT_TEST_CONTROL", control)
        proc = subprocess.Popen([BIN, *args], env=self.env(**extra), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        return Program(self, proc, extra["WEFT_TEST_CONTROL"])

    def x(self, *cmd):
        out = subprocess.run(list(cmd), env=self.env(), capture_output=True, text=True, timeout=30)
        return out.stdout

    def close(self):
        self.dbus.stdout.close()
        for proc in (self.dbus, self.xvfb):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.home, ignore_errors=True)


class ScriptError(Exception):
    pass


class ProgramEnded(AssertionError):
    """The program ended while a test was waiting on it."""


class Output:
    """Reads one of the program's output pipes to its end on a thread of its own, so that the pipe
    never fills and its text is at hand when the program ends."""

    def __init__(self, pipe):
        self.chunks = []
        self.thread = threading.Thread(target=self.read, args=(pipe,), daemon=True)
        self.thread.start()

    def read(self, pipe):
        with pipe:
            self.chunks.extend(iter(pipe.readline, ""))

    def text(self, timeout=0):
        """What was read so far; with a timeout, waits that long for the pipe's end first."""
        if timeout:
            self.thread.join(timeout)
        return "".join(self.chunks)


class Program:
    def __init__(self, desktop, proc, control_path):
        self.desktop = desktop
        self.proc = proc
        self.control_path = control_path
        # Both outputs are read while the program runs, so that a test can wait for what it says (and
        # so that a full pipe never stops the program).
        self._out = Output(proc.stdout)
        self._err = Output(proc.stderr)

    def stderr(self):
        """What the program has written to standard error so far."""
        return self._err.text()

    def wait_for_stderr(self, text, timeout=30):
        """Waits until the program has written the text to standard error."""
        wait_for(lambda: text in self.stderr(), timeout, what=f"{text!r} on standard error", program=self)

    def check_alive(self):
        """Fails at once, with the exit status and the end of the standard error, when the program ended."""
        status = self.proc.poll()
        if status is not None:
            tail = "\n".join(self._err.text(timeout=10).splitlines()[-30:])
            raise ProgramEnded(f"the program ended with status {status}; the end of its standard error:\n{tail}")

    def window_id(self, title="Brenox", timeout=60):
        def find():
            ids = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
            return ids[0] if ids else None
        return wait_for(find, timeout, what=f"a visible window titled {title}", program=self)

    def wait(self, timeout=30):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise
        return self.proc.returncode

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self._out.text(timeout=10), self._err.text(timeout=10)

    def eval(self, script, window="main", timeout=30):
        """Runs an async function body in a window's page (main world) and returns its JSON answer."""
        return self.control({"op": "eval", "window": window, "script": script}, timeout)

    def control(self, request, timeout=30):
        def connect():
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(self.control_path)
                return sock
            except OSError:
                sock.close()
                return None
        sock = wait_for(connect, timeout, what="the test control socket", program=self)
        with sock:
            sock.settimeout(timeout)
            sock.sendall((json.dumps(request) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(65536)
                if not chunk:
                    raise ConnectionError("control socket closed")
                data += chunk
        answer = json.loads(data)
        if not answer["ok"]:
            raise ScriptError(answer["error"])
        return answer["value"]


class DesktopTest(unittest.TestCase):
    """A test case with a fresh desktop per test."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.programs = []

    def start(self, *args, **extra):
        program = self.desktop.start(*args, **extra)
        self.programs.append(program)
        self.addCleanup(program.stop)
        return program


def window_geometry(desktop, wid):
    info = desktop.x("xwininfo", "-id", wid)
    fields = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields[key.strip()] = value.strip()
    return int(fields["Width"]), int(fields["Height"])


def main():
    unittest.main(verbosity=2)


INVOKE = """
try { return {ok: await window.__WEFT_IPC__.invoke(%s, %s, %s)}; }
catch (e) { return {error: e.message}; }
"""


def invoke(program, family, command, args=None, window="main", timeout=30):
    """Calls a command from a window's page; answers {"ok": value} or {"error": message}."""
    script = INVOKE % (json.dumps(family), json.dumps(command), json.dumps(args or {}))
    return program.eval(script, window, timeout)


def wait_for_page(program, path, window="main", timeout=60):
    """Waits until the window's page is the given local page and has loaded."""
    wait_for(lambda: page_state(program, window) == f"{path}|complete", timeout,
             what=f"{path} in window {window}", program=program)


def page_state(program, window="main"):
    """The window's page as "path|readyState", or None while no answer comes: a script sent while the
    page is being replaced may never be answered, or fail as its page goes away."""
    try:
        return program.eval("return location.pathname + '|' + document.readyState", window, timeout=5)
    except (ScriptError, ConnectionError, TimeoutError):
        return None


def open_page(program, path, window="main"):
    program.eval(f"location.href = {json.dumps(path)}; return null", window)
    wait_for_page(program, path, window)


class StaticServer:
    """A plain HTTP server on 127.0.0.1 for the pages of another origin, serving given files. A file
    is its body, or a pair of its body and the headers it goes out with (HTML when none says
    otherwise). `served` lists the paths asked for, in order."""

    def __init__(self, files):
        import http.server
        import threading

        def entry(file):
            body, headers = file if isinstance(file, tuple) else (file, {})
            return body.encode() if isinstance(body, str) else body, {"Content-Type": "text/html", **headers}
        files = {path: entry(file) for path, file in files.items()}
        served = self.served = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                served.append(path)
                body, headers = files.get(path, (b"", {"Content-Type": "text/html"}))
                self.send_response(200 if path in files else 404)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
