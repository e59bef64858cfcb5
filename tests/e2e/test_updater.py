"""The updater against a local HTTPS update server, with minisign keys made by the test.

The program runs from a copy in the test's home folder, so that an installation replaces that copy
and never the build. The update offered is the same program with its version text changed to 26.7.0
(one occurrence in the binary), packaged and signed by the packaging step's own script."""
import base64
import hashlib
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import DesktopTest, main, wait_for_page  # noqa: E402
from loopback_servers import make_certificates  # noqa: E402

SOURCE_DIR = os.environ.get("BRENOX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGING_SCRIPT = os.path.join(SOURCE_DIR, "packaging", "make_update_package.cmake")
TARGET = "linux-x86_64"
NEW = "26.7.0"
PACKAGE = f"brenox-{NEW}-{TARGET}.tar.gz"
NEWER = "26.8.0"

# Runs one updater flow in the page: check, then the given commands on the update it found.
FLOW = """
const ipc = window.__WEFT_IPC__;
const events = [];
const unlisten = await ipc.listen('updater://progress', (e) => events.push(e.payload));
const result = {events};
try {
  result.update = await ipc.invoke('updater', 'check', {});
  for (const command of %s) {
    if (!result.update) break;
    await ipc.invoke('updater', command, {rid: result.update.rid});
    result.done = (result.done || []).concat([command]);
  }
} catch (e) { result.error = e.message; }
await new Promise((r) => setTimeout(r, 100));
unlisten();
return result;
"""


def minisign_key(folder, name):
    public, secret = os.path.join(folder, name + ".pub"), os.path.join(folder, name + ".key")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], stdin=subprocess.DEVNULL,
                   check=True, capture_output=True)
    return public, secret


def sign(secret, path, comment):
    subprocess.run(["minisign", "-S", "-s", secret, "-m", path, "-x", path + ".minisig", "-t", comment],
                   stdin=subprocess.DEVNULL, check=True, capture_output=True)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def make_update(program, version, keys, folder, base_url):
    """Runs the packaging script; returns the package bytes and the feed it wrote."""
    out = tempfile.mkdtemp(dir=folder)
    subprocess.run(["cmake", f"-DPROGRAM={program}", f"-DVERSION={version}", f"-DTARGET={TARGET}",
                    f"-DSECRET_KEY={keys[1]}", f"-DPUBLIC_KEY={keys[0]}", f"-DBASE_URL={base_url}",
                    "-DNOTES=Faster start", f"-DOUT_DIR={out}", "-DMINISIGN=minisign", "-P", PACKAGING_SCRIPT],
                   check=True, capture_output=True)
    with open(os.path.join(out, f"brenox-{version}-{TARGET}.tar.gz"), "rb") as f:
        package = f.read()
    with open(os.path.join(out, "latest.json")) as f:
        return package, json.load(f)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class UpdateServer:
    """HTTPS on 127.0.0.1 under the name app.brenox.com: the feed and the packages, changeable by the test.
    A package's `mode` can cut its body short: "truncate" announces the whole length and sends half."""

    def __init__(self, folder):
        ca, cert, key = make_certificates(folder)
        self.ca = ca
        self.feed = None
        self.files = {}
        self.modes = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/api/desktop-updates/latest.json" and server.feed is not None:
                    body = json.dumps(server.feed).encode()
                    return self.reply(body, len(body), "application/json")
                name = self.path.removeprefix("/files/")
                if name not in server.files:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    return self.end_headers()
                body = server.files[name]
                if server.modes.get(name) == "truncate":
                    self.close_connection = True
                    return self.reply(body[:len(body) // 2], len(body), "application/gzip")
                self.reply(body, len(body), "application/gzip")

            def reply(self, body, length, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(length))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        self.origin = f"https://app.brenox.com:{self.server.server_port}"
        self.feed_url = self.origin + "/api/desktop-updates/latest.json"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@unittest.skipUnless(shutil.which("minisign"), "the minisign tool is not installed")
class UpdaterTest(DesktopTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="brenox-updater-")
        cls.server = UpdateServer(cls.folder)
        cls.trusted = minisign_key(cls.folder, "trusted")
        cls.other = minisign_key(cls.folder, "other")
        cls.new_program, cls.package, cls.feed = cls.make_version(NEW)
        cls.newer_program, cls.newer_package, cls.newer_feed = cls.make_version(NEWER)

    @classmethod
    def make_version(cls, version):
        """This build with its version text changed, stripped to keep the package small: the program,
        its signed package and the feed that offers it."""
        folder = tempfile.mkdtemp(dir=cls.folder)
        program = os.path.join(folder, "brenox")
        with open(harness.BIN, "rb") as f:
            binary = f.read()
        assert binary.count(b"\x0026.6.0\x00") == 1, "the version text must occur once in the program"
        with open(program, "wb") as f:
            f.write(binary.replace(b"\x0026.6.0\x00", f"\x00{version}\x00".encode()))
        os.chmod(program, 0o755)
        if shutil.which("strip"):
            subprocess.run(["strip", program], check=True)
        with open(program, "rb") as f:
            content = f.read()
        package, feed = make_update(program, version, cls.trusted, folder, cls.server.origin + "/files")
        return content, package, feed

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.bin_dir = os.path.join(self.desktop.home, "bin")
        os.makedirs(self.bin_dir)
        self.installed = os.path.join(self.bin_dir, "brenox")
        shutil.copy2(harness.BIN, self.installed)
        self.original = sha256_of(self.installed)
        self.reset_server()

    def start_installed(self, endpoints=None):
        with open(self.trusted[0], "rb") as f:
            settings = {"endpoints": endpoints or [self.server.feed_url], "pubkey": base64.b64encode(f.read()).decode()}
        with mock.patch.object(harness, "BIN", self.installed):
            program = self.start(WEFT_TEST_UPDATER_SETTINGS=json.dumps(settings), WEFT_TEST_CA_FILE=self.server.ca,
                                 WEFT_TEST_RESOLVE_LOOPBACK=1)
        wait_for_page(program, "/index.html")
        return program

    def flow(self, program, *commands):
        return program.eval(FLOW % json.dumps(list(commands)), timeout=60)

    def assert_unchanged(self):
        self.assertEqual(sha256_of(self.installed), self.original)
        self.assertEqual(os.listdir(self.bin_dir), ["brenox"])

    def dead_endpoint(self):
        """A feed address on a port of 127.0.0.1 that refuses connections while the test runs."""
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        self.addCleanup(sock.close)
        return f"https://app.brenox.com:{sock.getsockname()[1]}/api/desktop-updates/latest.json"

    def test_newer_update_is_downloaded_verified_and_installed(self):
        # The first feed address is down: the second one answers.
        program = self.start_installed([self.dead_endpoint(), self.server.feed_url])
        result = self.flow(program, "install")
        self.assertIn("has not been downloaded", result["error"])
        self.assert_unchanged()

        result = self.flow(program, "download", "install")
        self.assertEqual(result.get("done"), ["download", "install"], result)
        update = result["update"]
        self.assertEqual({k: update[k] for k in ("version", "currentVersion", "notes")},
                         {"version": NEW, "currentVersion": "26.6.0", "notes": "Faster start"})
        self.assertEqual(update["date"], self.feed["pub_date"])
        events = result["events"]
        self.assertEqual(events[0], {"rid": update["rid"], "downloaded": 0, "total": len(self.package)})
        self.assertEqual(events[-1]["downloaded"], len(self.package))
        self.assertEqual([e["downloaded"] for e in events], sorted(e["downloaded"] for e in events))

        with open(self.installed, "rb") as f:
            self.assertEqual(f.read(), self.new_program)
        self.assertEqual(os.stat(self.installed).st_mode & 0o777, 0o755)
        self.assertEqual(os.listdir(self.bin_dir), ["brenox"])
        # The old program still runs from the replaced file; a second install of the same update is refused.
        again = program.eval("try { await window.__WEFT_IPC__.invoke('updater', 'install', {rid: %d}); "
                             "return 'installed' } catch (e) { return e.message }" % update["rid"])
        self.assertEqual(again, f"update {NEW} is already installed")
        program.stop()

        restarted = self.start_installed()
        self.assertEqual(restarted.eval("return await window.__WEFT_IPC__.invoke('app', 'version', {})"), NEW)
        self.assertIsNone(self.flow(restarted)["update"])  # 26.7.0 is no longer newer

    def test_an_installed_version_is_the_floor_for_later_offers(self):
        program = self.start_installed()
        found_early = program.eval("return await window.__WEFT_IPC__.invoke('updater', 'check', {})")
        self.assertEqual(found_early["version"], NEW)

        self.server.feed = json.loads(json.dumps(self.newer_feed))
        self.server.files = {f"brenox-{NEWER}-{TARGET}.tar.gz": self.newer_package}
        result = self.flow(program, "download_and_install")
        self.assertEqual(result.get("done"), ["download_and_install"], result)
        self.assertEqual(result["update"]["version"], NEWER)

        # The feed offers the genuine, signed older update again: it is no update now.
        self.reset_server()
        self.assertEqual(self.flow(program, "download_and_install"), {"events": [], "update": None})
        # Nor does the offer found before the newer one was installed go in over it.
        late = program.eval("try { await window.__WEFT_IPC__.invoke('updater', 'download_and_install', {rid: %d}); "
                            "return 'installed' } catch (e) { return e.message }" % found_early["rid"])
        self.assertEqual(late, f"update {NEW} refused: version {NEW} is not newer than version {NEWER}, "
                               "which is installed already")
        with open(self.installed, "rb") as f:
            self.assertEqual(f.read(), self.newer_program)
        program.stop()

        # The floor is kept in the program's data folder: even the old program, put back, keeps it.
        shutil.copy2(harness.BIN, self.installed)
        restarted = self.start_installed()
        self.assertEqual(self.flow(restarted, "download_and_install"), {"events": [], "update": None})
        self.assert_unchanged()

    def test_a_killed_installations_staging_folder_goes_at_the_next_start(self):
        stale = os.path.join(self.bin_dir, ".brenox.update-Ab3xZ9")
        os.makedirs(stale)
        with open(os.path.join(stale, "brenox"), "wb") as f:
            f.write(self.new_program[:100000])
        self.start_installed()
        harness.wait_for(lambda: not os.path.exists(stale), 30, what="the stale staging folder to go")
        self.assert_unchanged()

    def test_refused_updates_leave_the_program_unchanged(self):
        folder = tempfile.mkdtemp(dir=self.desktop.home)
        tampered = bytearray(self.package)
        tampered[len(tampered) // 2] ^= 1
        other_file = os.path.join(folder, PACKAGE)
        with open(other_file, "wb") as f:
            f.write(self.package + b"another build")
        old_file = os.path.join(folder, "old-" + PACKAGE)
        with open(old_file, "wb") as f:
            f.write(self.package)
        signature_of_other_file = sign(self.trusted[1], other_file, f"file:{PACKAGE} version:{NEW}")
        signature_naming_other_file = sign(self.trusted[1], old_file, f"file:old-{PACKAGE} version:{NEW}")
        signature_of_old_version = sign(self.trusted[1], old_file, f"file:{PACKAGE} version:26.5.0")
        wrong_key = sign(self.other[1], old_file, f"file:{PACKAGE} version:{NEW}")

        def with_signature(text):
            return lambda feed, files, modes: feed["platforms"][TARGET].update(signature=text)

        cases = [
            ("tampered package", lambda feed, files, modes: files.update({PACKAGE: bytes(tampered)}),
             "bad signature: the file does not match its signature"),
            ("signature of another file", with_signature(signature_of_other_file),
             "bad signature: the file does not match its signature"),
            ("signature naming another file", with_signature(signature_naming_other_file),
             f'the signature is for file "old-{PACKAGE}", not "{PACKAGE}"'),
            ("old version offered as new", with_signature(signature_of_old_version),
             f"the signature is for version 26.5.0, not {NEW}"),
            ("wrong key", with_signature(wrong_key), "signature made with another key"),
            ("truncated body", lambda feed, files, modes: modes.update({PACKAGE: "truncate"}), "download of"),
            ("missing package", lambda feed, files, modes: files.clear(), "the server answered 404"),
            ("missing signature", lambda feed, files, modes: feed["platforms"][TARGET].pop("signature"),
             'update check failed: invalid update feed: platform "linux-x86_64": "signature" must be a text'),
            ("package over plain http", lambda feed, files, modes: feed["platforms"][TARGET].update(
                url=feed["platforms"][TARGET]["url"].replace("https:", "http:")), "is not an https address"),
        ]
        program = self.start_installed()
        for name, change, message in cases:
            with self.subTest(name):
                self.reset_server()
                change(self.server.feed, self.server.files, self.server.modes)
                result = self.flow(program, "download_and_install")
                self.assertIn(message, result.get("error", ""), result)
                self.assertNotIn("done", result)
                self.assert_unchanged()

        for version in ("26.5.0", "26.6.0", "26.6.0+build.7", "26.6.0-rc.1"):
            with self.subTest(feed_version=version):
                self.reset_server()
                self.server.feed["version"] = version
                self.assertEqual(self.flow(program, "download_and_install"), {"events": [], "update": None})
                self.assert_unchanged()

    def reset_server(self):
        self.server.feed = json.loads(json.dumps(self.feed))
        self.server.files = {PACKAGE: self.package}
        self.server.modes = {}

    def test_unreachable_feed(self):
        program = self.start_installed([self.dead_endpoint()])
        result = self.flow(program, "download_and_install")
        self.assertRegex(result["error"], r"^update check failed: download of https://app\.brenox\.com:\d+/api/"
                                          r"desktop-updates/latest\.json failed: ")
        self.assert_unchanged()


if __name__ == "__main__":
    main()
