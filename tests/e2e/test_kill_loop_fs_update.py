"""kill -9 in the middle of fs writes and update installs, round after round.

Each round starts the real program, lets it begin one operation and kills it with SIGKILL after a
random delay that spans the whole operation; then the file (or the program file) is classed:
complete-old (the content before the round), complete-new (the round's content) or damaged
(anything else). New temporaries that a kill left beside the file are counted as "left by a kill"; the
program removes them at its next operation on the same file, so after one last, uninterrupted
operation none may be left ("stray").

    python3 tests/e2e/test_kill_loop_fs_update.py [--rounds N]   (N defaults to 3; 100 by hand)

Fails when a round finds the file damaged or when a temporary strays. The update part needs the
minisign tool and listens on a port of 127.0.0.1 (run it under the port lock like test_updater)."""
import argparse
import base64
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from dialogs import choose_path, invoke_later  # noqa: E402
from harness import Desktop, wait_for_page  # noqa: E402
from test_updater import TARGET, UpdateServer, make_update, minisign_key  # noqa: E402

FILE_BYTES = 16 * 1024 * 1024
NEW_VERSION = "26.7.0"
APP_DATA = os.path.join(".local", "share", "com.brenox.app")


class Tally:
    def __init__(self, what):
        self.what = what
        self.counts = {"complete-old": 0, "complete-new": 0, "damaged": 0}
        self.left_by_kill = 0
        self.stray = None

    def line(self):
        rounds = sum(self.counts.values())
        parts = ", ".join(f"{name} {count}" for name, count in self.counts.items())
        return f"{self.what}, {rounds} rounds: {parts}, left by a kill {self.left_by_kill}, stray {self.stray}"

    def failed(self):
        return self.counts["damaged"] > 0 or self.stray != 0


def run_then_kill(program, script, delay):
    """Starts `script` in the page and kills the program with SIGKILL `delay` seconds later."""
    def call():
        try:
            program.eval(script, timeout=120)
        except Exception:
            pass  # the kill cut the control connection
    caller = threading.Thread(target=call, daemon=True)
    caller.start()
    time.sleep(delay)
    program.proc.kill()
    program.proc.wait()
    caller.join(10)
    program.stop()  # reads the rest of its output


def timed(program, script):
    started = time.monotonic()
    program.eval(script, timeout=120)
    return time.monotonic() - started


# ---- fs write_file ----

WRITE = """
const data = new Uint8Array(%d).fill(%d);
await window.__WEFT_IPC__.invoke('fs', 'write_file', {path: %s, data});
return null;
"""


def fs_rounds(desktop, rounds):
    tally = Tally("fs write_file of 16 MiB")
    folder = os.path.join(desktop.home, "exports")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "big.bin")
    temporary = re.compile(r"^\.big\.bin\.[0-9a-f]{16}\.tmp$")

    def temporaries():
        return [name for name in os.listdir(folder) if temporary.match(name)]

    def started():
        program = desktop.start()
        wait_for_page(program, "/index.html")
        call = invoke_later(program, "dialog", "open", {"title": "Open", "defaultPath": desktop.home, "directory": True})
        choose_path(program, "Open", folder, folder=True)
        assert call.result() == {"ok": folder}, "the folder was not chosen"
        return program

    def content_value():
        with open(target, "rb") as f:
            data = f.read()
        if len(data) == FILE_BYTES and data.count(data[:1]) == FILE_BYTES:
            return data[0]
        return None

    # The first, uninterrupted write gives the file its old content and the time a write takes.
    program = started()
    duration = timed(program, WRITE % (FILE_BYTES, 1, json.dumps(target)))
    program.stop()
    for round_number in range(rounds):
        old = content_value()
        new = old % 250 + 1
        program = started()
        before = set(temporaries())
        run_then_kill(program, WRITE % (FILE_BYTES, new, json.dumps(target)), random.uniform(0, duration * 1.5))
        found = content_value()
        tally.counts["complete-old" if found == old else "complete-new" if found == new else "damaged"] += 1
        if found not in (old, new):
            # Put a whole file back so that the next round has an old content to compare with.
            with open(target, "wb") as f:
                f.write(bytes([old]) * FILE_BYTES)
        tally.left_by_kill += len(set(temporaries()) - before)
    program = started()
    timed(program, WRITE % (FILE_BYTES, 7, json.dumps(target)))
    program.stop()
    tally.stray = len(temporaries())
    return tally


# ---- updater install ----

def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


CHECK_AND_DOWNLOAD = """
const ipc = window.__WEFT_IPC__;
const update = await ipc.invoke('updater', 'check', {});
await ipc.invoke('updater', 'download', {rid: update.rid});
window.updateRid = update.rid;
return update.version;
"""
INSTALL = "await window.__WEFT_IPC__.invoke('updater', 'install', {rid: window.updateRid}); return null;"


def update_rounds(desktop, rounds):
    tally = Tally("updater install of the unstripped program")
    work = tempfile.mkdtemp(prefix="brenox-kill-loop-")
    server = UpdateServer(work)
    try:
        keys = minisign_key(work, "trusted")
        # The new program: this build with its version text changed, not stripped, so that its
        # installation takes long enough to be killed in the middle.
        new_program = os.path.join(work, "brenox")
        with open(harness.BIN, "rb") as f:
            binary = f.read()
        with open(new_program, "wb") as f:
            f.write(binary.replace(b"\x0026.6.0\x00", f"\x00{NEW_VERSION}\x00".encode()))
        os.chmod(new_program, 0o755)
        package, feed = make_update(new_program, NEW_VERSION, keys, work, server.origin + "/files")
        server.feed = feed
        server.files = {f"brenox-{NEW_VERSION}-{TARGET}.tar.gz": package}
        new_sha = sha256_of(new_program)

        bin_dir = os.path.join(desktop.home, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        installed = os.path.join(bin_dir, "brenox")
        floor = os.path.join(desktop.home, APP_DATA, "updater", "installed-version")
        with open(keys[0], "rb") as f:
            settings = {"endpoints": [server.feed_url], "pubkey": base64.b64encode(f.read()).decode()}

        def staging():
            return [name for name in os.listdir(bin_dir) if name.startswith(".brenox.update-")]

        def started():
            # Each round starts from the old program with no installation recorded.
            if not os.path.exists(installed) or sha256_of(installed) != old_sha:
                shutil.copy2(old_program, installed)
            if os.path.exists(floor):
                os.remove(floor)
            program = desktop.start(WEFT_TEST_UPDATER_SETTINGS=json.dumps(settings), WEFT_TEST_CA_FILE=server.ca,
                                    WEFT_TEST_RESOLVE_LOOPBACK=1)
            wait_for_page(program, "/index.html")
            assert program.eval(CHECK_AND_DOWNLOAD, timeout=120) == NEW_VERSION
            return program

        old_program = harness.BIN
        old_sha = sha256_of(old_program)
        harness.BIN = installed  # the program runs from its copy, which the installations replace
        try:
            program = started()
            duration = timed(program, INSTALL)
            program.stop()
            assert sha256_of(installed) == new_sha, "the uninterrupted installation did not install"
            for _ in range(rounds):
                program = started()
                before = set(staging())
                run_then_kill(program, INSTALL, random.uniform(0, duration * 1.5))
                found = sha256_of(installed)
                tally.counts["complete-old" if found == old_sha else "complete-new" if found == new_sha
                             else "damaged"] += 1
                tally.left_by_kill += len(set(staging()) - before)
            program = started()
            timed(program, INSTALL)
            program.stop()
            tally.stray = len(staging())
        finally:
            harness.BIN = old_program
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    return tally


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", choices=["fs", "update"])
    options = parser.parse_args()
    tallies = []
    desktop = Desktop()
    try:
        if options.only in (None, "fs"):
            tallies.append(fs_rounds(desktop, options.rounds))
        if options.only in (None, "update"):
            if shutil.which("minisign"):
                tallies.append(update_rounds(desktop, options.rounds))
            else:
                print("update rounds skipped: the minisign tool is not installed")
    finally:
        desktop.close()
    for tally in tallies:
        print(tally.line())
    sys.exit(1 if any(tally.failed() for tally in tallies) else 0)


if __name__ == "__main__":
    main()
