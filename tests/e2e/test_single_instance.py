"""One running program per session bus: a later launch hands its command line to the running program
and ends with status 0 before it opens a window; the running program brings its main window forward
and passes "brenox://" links to its pages, after the deep-link plug-in's own report of a lone link."""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import DesktopTest, main, open_page, wait_for, wait_for_page  # noqa: E402
from x11 import send_close_request  # noqa: E402

BUS_NAME = "com.brenox.app.SingleInstance"
OBJECT_PATH = "/com/brenox/app/SingleInstance"
METHOD = "org.SingleInstance.DBus.ExecuteCallback"

LISTEN = """
window.received = [];
const ipc = window.__WEFT_IPC__;
await ipc.listen('deep-link://new-url', (e) => window.received.push(['open-url', e.payload]));
await ipc.listen('deep-link-received', (e) => window.received.push(['link', e.payload]));
return null;"""

# A launch after the one under test: events arrive in launch order, so once this one's arrive,
# everything the launch under test brought is there.
MARKER = "brenox://marker"
MARKER_EVENTS = [["open-url", [MARKER]], ["link", MARKER]]


# Links that a parser would rewrite, or refuse, if they went through one on their way.
LINKS = [
    "brenox://oauth-callback?token=a%2Bb%3D%26c%3D1&return=%2Fdashboard",
    "brenox://x/%FF",
    "brenox://x/%zz?q=100%",
    "brenox://caf\u00e9/r\u00e9sum\u00e9?q=\u65e5\u672c#\u00e9",
    "brenox://x/a+b%20c?d=e+f#frag%2F%zz",
    "BrEnOx://MixedCase/Path",
    "brenox://x/" + "long" * 20000 + "#end",
]
CURRENT = "return await window.__WEFT_IPC__.invoke('deep-link', 'get_current')"


QUIT = "await window.__WEFT_IPC__.invoke('process', 'exit', {code: 0}); return null"

# What a later launch says when the running instance keeps it waiting.
WAITING = "has not answered for 5 s; this launch waits for it"


def open_url(*urls):
    return ["open-url", list(urls)]


def link(text):
    return ["link", text]


def visible_windows(desktop):
    return desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Brenox$").split()


def received_links(program):
    return [payload for kind, payload in program.eval("return window.received") if kind == "link"]


def map_state(desktop, wid):
    info = desktop.x("xwininfo", "-id", wid)
    return next(line.split(":", 1)[1].strip() for line in info.splitlines() if "Map State" in line)


class LaterLaunches(DesktopTest):
    def setUp(self):
        super().setUp()
        self.program = self.start()
        self.main_window = self.program.window_id()
        wait_for_page(self.program, "/index.html")
        self.program.eval(LISTEN)

    def launch(self, *args, argv0=None, **env):
        done = subprocess.run([argv0 or harness.BIN, *args], executable=harness.BIN, env=self.desktop.env(**env),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def events_of(self, *args, argv0=None, window="main"):
        """The events, in order, that one later launch with these arguments brings to a page."""
        self.program.eval("window.received = []; return null", window)
        self.launch(*args, argv0=argv0)
        self.launch(MARKER)
        def through_marker():
            received = self.program.eval("return window.received", window)
            return received[-2:] == MARKER_EVENTS and received
        return wait_for(through_marker, what="the marker launch's events")[:-2]

    def test_arguments_and_the_events_they_bring(self):
        cases = [
            ([], []),
            (["brenox://"], [open_url("brenox://"), link("brenox://")]),
            (["brenox://auth/callback?code=a%20b"],
             [open_url("brenox://auth/callback?code=a%20b"), link("brenox://auth/callback?code=a%20b")]),
            # The program forwards exactly what starts with "brenox://"; the plug-in reports the URL
            # as it came.
            (["BRENOX://x"], [open_url("BRENOX://x")]),
            (["brenox:x"], [open_url("brenox:x")]),
            (["brenox://x y"], [open_url("brenox://x y"), link("brenox://x y")]),
            (["brenox://caf\u00e9"], [open_url("brenox://caf\u00e9"), link("brenox://caf\u00e9")]),
            ([" brenox://x"], []),
            # Arguments travel as text: bytes that are not UTF-8 arrive as U+FFFD.
            ([b"brenox://x/\xff"], [open_url("brenox://x/\ufffd"), link("brenox://x/\ufffd")]),
            (["brenox://a", "brenox://b"], [link("brenox://a"), link("brenox://b")]),
            (["--flag", "brenox://a", "", "brenox:/b"], [link("brenox://a")]),
        ]
        for args, events in cases:
            with self.subTest(args=args):
                self.assertEqual(self.events_of(*args), events)

    def test_links_reach_the_page_as_they_came(self):
        for url in LINKS:
            with self.subTest(url=url[:80]):
                events = [open_url(url)] + ([link(url)] if url.startswith("brenox://") else [])
                self.assertEqual(self.events_of(url), events)

    def test_the_program_path_is_tested_like_any_argument(self):
        self.assertEqual(self.events_of(argv0="brenox://path"), [link("brenox://path")])
        self.assertEqual(self.events_of("brenox://b", argv0="brenox://a"),
                         [open_url("brenox://b"), link("brenox://a"), link("brenox://b")])

    def test_the_deep_link_plugin_keeps_the_latest_lone_link(self):
        current = "return await window.__WEFT_IPC__.invoke('deep-link', 'get_current')"
        self.assertIsNone(self.program.eval(current))
        self.events_of("brenox://first")
        self.events_of("brenox://two", "brenox://links")
        self.assertEqual(self.program.eval(current), [MARKER])
        self.assertEqual(self.program.eval(
            "try { await window.__WEFT_IPC__.invoke('deep-link', 'register', {scheme: 'brenox'}); }"
            " catch (e) { return e.message; }"), "deep-link.register not allowed")

    def test_a_launch_focuses_the_main_window(self):
        self.program.control({"op": "open", "label": "window-1", "url": "test/blank.html"})
        other = wait_for(lambda: [w for w in self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "").split()
                                  if w != self.main_window], what="a second window")[0]
        self.desktop.x("xdotool", "windowfocus", "--sync", other)
        self.launch()
        wait_for(lambda: self.desktop.x("xdotool", "getwindowfocus", "-f").strip() == self.main_window,
                 what="the focus on the main window")

    def test_a_hidden_main_window_is_shown_again(self):
        self.program.eval("await window.__WEFT_IPC__.invoke('window', 'hide'); return null")
        wait_for(lambda: map_state(self.desktop, self.main_window) == "IsUnMapped", what="the main window hidden")
        self.launch()
        wait_for(lambda: map_state(self.desktop, self.main_window) == "IsViewable", what="the main window shown")

    def test_events_still_go_out_without_the_main_window(self):
        self.program.control({"op": "open", "label": "window-1", "url": "test/blank.html"})
        wait_for_page(self.program, "/test/blank.html", "window-1")
        self.program.eval(LISTEN, "window-1")
        # The start page keeps the window on a close request; a plain page lets it close.
        open_page(self.program, "/test/blank.html")
        send_close_request(self.desktop.display, self.main_window)
        wait_for(lambda: self.program.control({"op": "windows"}) == ["window-1"], what="the main window gone")
        self.assertEqual(self.events_of("brenox://x", window="window-1"), [open_url("brenox://x"), link("brenox://x")])

    def test_the_later_launch_ends_while_it_is_built(self):
        done = self.launch("brenox://x", WEFT_TEST_TRACE=1)
        trace = [line.removeprefix("weft-trace: ") for line in done.stderr.splitlines()
                 if line.startswith("weft-trace: ")]
        self.assertEqual(trace, ["setup http", "setup dialog", "setup fs", "setup shell", "setup window-state",
                                 "setup notification", "setup single-instance"])
        visible = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Brenox$").split()
        self.assertEqual(visible, [self.main_window])

    def test_calls_with_the_wrong_arguments_are_refused_and_change_nothing(self):
        self.program.eval("window.received = []; return null")
        for args in (["string:brenox://x", "string:/"], ["array:string:brenox://x"],
                     ["array:string:brenox://x", "string:/", "string:extra"]):
            with self.subTest(args=args):
                done = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={BUS_NAME}", OBJECT_PATH,
                                       METHOD, *args], env=self.desktop.env(), capture_output=True, text=True)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("org.freedesktop.DBus.Error.InvalidArgs", done.stderr)
        self.launch(MARKER)
        wait_for(lambda: self.program.eval("return window.received") == MARKER_EVENTS, what="only the marker's events")


class BusAccess(DesktopTest):
    """A session bus that lets every user connect, to show that the program still answers only its own."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>"""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to call as another user")
        super().setUp()
        socket_dir = tempfile.mkdtemp(prefix="brenox-bus-")
        os.chmod(socket_dir, 0o755)
        config = os.path.join(self.desktop.home, "bus.conf")
        with open(config, "w") as f:
            f.write(self.CONFIG % socket_dir)
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = bus.stdout.readline().strip()
        self.addCleanup(lambda: (bus.stdout.close(), bus.terminate(), bus.wait(), os.rmdir(socket_dir)))
        self.program = self.start(DBUS_SESSION_BUS_ADDRESS=self.address)
        wait_for_page(self.program, "/index.html")
        self.program.eval(LISTEN)

    def call_as(self, user_args):
        env = self.desktop.env(DBUS_SESSION_BUS_ADDRESS=self.address)
        return subprocess.run([*user_args, "dbus-send", "--session", "--print-reply", f"--dest={BUS_NAME}",
                               OBJECT_PATH, METHOD, "array:string:brenox,brenox://from-nobody", "string:/"],
                              env=env, capture_output=True, text=True)

    def test_only_the_programs_own_user_may_hand_it_a_launch(self):
        refused = self.call_as(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
        self.assertIn("org.freedesktop.DBus.Error.AccessDenied: only the user who runs this program", refused.stderr)
        accepted = self.call_as([])
        self.assertEqual(accepted.returncode, 0, accepted.stderr)
        wait_for(lambda: self.program.eval("return window.received") ==
                 [open_url("brenox://from-nobody"), link("brenox://from-nobody")], what="only the own user's launch")


class OnItsOwn(DesktopTest):
    def test_a_first_launch_keeps_its_link_as_it_came(self):
        for url in LINKS[:3]:
            with self.subTest(url=url):
                program = self.start(url)
                wait_for_page(program, "/index.html")
                self.assertEqual(program.eval(CURRENT), [url])
                program.stop()

    def test_without_a_session_bus_the_program_still_starts(self):
        program = self.start(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        program.window_id()
        _, err = program.stop()
        self.assertIn("single-instance: no session bus", err)

    def test_of_two_launches_at_once_one_runs_and_the_other_hands_over(self):
        launches = [self.start("brenox://one"), self.start("brenox://two")]
        ended = wait_for(lambda: [p for p in launches if p.proc.poll() is not None], what="one launch ended")
        self.assertEqual([p.proc.returncode for p in ended], [0])
        next(p for p in launches if p not in ended).window_id()
        self.assertEqual(len(self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Brenox$").split()), 1)

    def test_the_first_launch_keeps_its_own_link(self):
        program = self.start("BRENOX://first")
        wait_for_page(program, "/index.html")
        self.assertEqual(program.eval(CURRENT), ["BRENOX://first"])


class OwnerThatDoesNotAnswer(DesktopTest):
    """A later launch never runs beside the instance that owns the name, however long it waits."""

    LINK = "brenox://while-stopped"

    def setUp(self):
        super().setUp()
        self.owner = self.start()
        wait_for_page(self.owner, "/index.html")
        self.owner.eval(LISTEN)
        os.kill(self.owner.proc.pid, signal.SIGSTOP)
        self.addCleanup(lambda: self.owner.proc.poll() is None and os.kill(self.owner.proc.pid, signal.SIGCONT))
        log = os.path.join(self.desktop.home, "launch.log")
        self.desktop.started += 1
        control = os.path.join(self.desktop.runtime, f"control-{self.desktop.started}.sock")
        with open(log, "w") as err:
            proc = subprocess.Popen([harness.BIN, self.LINK], env=self.desktop.env(WEFT_TEST_CONTROL=control),
                                    stdout=subprocess.DEVNULL, stderr=err)
        self.launch = harness.Program(self.desktop, proc, control)
        self.addCleanup(self.launch.stop)

        def read_log():
            with open(log) as f:
                return f.read()
        wait_for(lambda: WAITING in read_log() or len(visible_windows(self.desktop)) > 1, timeout=60,
                 what="the launch waiting, or a window of its own")
        self.assertEqual(len(visible_windows(self.desktop)), 1, read_log())
        self.assertIsNone(self.launch.proc.poll(), read_log())

    def test_the_launch_goes_to_the_owner_once_it_answers(self):
        os.kill(self.owner.proc.pid, signal.SIGCONT)
        self.assertEqual(self.launch.wait(), 0)
        wait_for(lambda: self.owner.eval("return window.received") == [open_url(self.LINK), link(self.LINK)],
                 what="the link in the owner's page")

    def test_the_launch_takes_over_once_the_owner_is_gone(self):
        os.kill(self.owner.proc.pid, signal.SIGKILL)
        self.owner.wait()
        wait_for_page(self.launch, "/index.html")
        self.assertEqual(self.launch.eval(CURRENT), [self.LINK])
        self.assertEqual(len(visible_windows(self.desktop)), 1)


class ManyLaunches(DesktopTest):
    """Launches that come together make one instance, and their links reach its main page."""

    def test_links_wait_for_the_first_listener_and_come_in_order(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        links = [f"brenox://held/{i}" for i in range(5)]
        for url in links[:3]:
            done = self.desktop.run(url)
            self.assertEqual(done.returncode, 0, done.stderr)
        done = self.desktop.run(*links[3:])
        self.assertEqual(done.returncode, 0, done.stderr)
        program.eval(LISTEN)
        wait_for(lambda: program.eval("return window.received") == [link(url) for url in links],
                 what="the held links, in order")

    def test_a_cold_burst_makes_one_instance_that_gets_every_link(self):
        links = [f"brenox://burst/{i}" for i in range(20)]
        launches = [self.start(url) for url in links]
        instance = wait_for(lambda: self.only_one(launches), timeout=120, what="one launch left running")
        self.assertEqual([p.proc.returncode for p in launches if p is not instance], [0] * 19)
        wait_for_page(instance, "/index.html")
        instance.eval(LISTEN)
        others = sorted(set(links) - {links[launches.index(instance)]})
        wait_for(lambda: len(received_links(instance)) >= len(others), timeout=60, what="every other launch's link")
        self.assertEqual(sorted(received_links(instance)), others)
        self.assertEqual(len(visible_windows(self.desktop)), 1)

    @staticmethod
    def only_one(launches):
        alive = [p for p in launches if p.proc.poll() is None]
        return alive[0] if len(alive) == 1 else None

    def test_launches_racing_a_quit_reach_this_or_the_next_instance(self):
        for round_ in range(5):
            with self.subTest(round=round_):
                self.race_a_quit([f"brenox://race/{round_}/{i}" for i in range(10)])

    def race_a_quit(self, links):
        launches = []
        try:
            self.race_a_quit_with(links, launches)
        finally:
            for program in launches:
                program.stop()

    def race_a_quit_with(self, links, launches):
        first = self.start(WEFT_TEST_TRACE=1)
        wait_for_page(first, "/index.html")
        first.eval(LISTEN)
        # The page asks to quit halfway through the launches; the answer to that script never comes.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as control:
            control.connect(first.control_path)
            for i, url in enumerate(links):
                launches.append(self.start(url))
                if i == len(links) // 2:
                    control.sendall(json.dumps({"op": "eval", "script": QUIT}).encode() + b"\n")
            self.assertEqual(first.wait(), 0)
        # The launches that the first instance answered, as it traced them just before answering.
        prefix = "weft-trace: answered a later launch: "
        taken = {json.loads(line.removeprefix(prefix))[1] for line in first.stop()[1].splitlines()
                 if line.startswith(prefix)}
        wait_for(lambda: len([p for p in launches if p.proc.poll() is None]) <= 1, timeout=120,
                 what="every launch handed over but the next instance")
        next_instance = self.only_one(launches)
        for program in launches:
            if program is not next_instance:
                self.assertEqual(program.proc.returncode, 0, program.stop()[1])
        if next_instance is None:
            self.assertEqual(taken, set(links))
            return
        wait_for_page(next_instance, "/index.html")
        next_instance.eval(LISTEN)
        own = links[launches.index(next_instance)]
        rest = sorted(set(links) - taken - {own})
        wait_for(lambda: len(received_links(next_instance)) >= len(rest), timeout=60,
                 what=f"the links {rest} in the next instance (the first took {sorted(taken)})")
        self.assertEqual(sorted(received_links(next_instance)), rest)
        self.assertEqual(len(visible_windows(self.desktop)), 1)


class InstalledDesktopEntry(DesktopTest):
    def test_a_link_opened_by_the_desktop_reaches_the_running_program(self):
        build = os.environ.get("BRENOX_BUILD_DIR", os.path.dirname(os.path.abspath(harness.BIN)))
        prefix = os.path.join(self.desktop.home, ".local")
        installed = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        entry = os.path.join(prefix, "share", "applications", "com.brenox.app.desktop")
        validated = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(validated.stdout + validated.stderr, "")

        program = self.start()
        wait_for_page(program, "/index.html")
        program.eval(LISTEN)
        done = subprocess.run(["xdg-open", "brenox://opened/by/the/desktop"], env=self.desktop.env(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for(lambda: program.eval("return window.received") ==
                 [open_url("brenox://opened/by/the/desktop"), link("brenox://opened/by/the/desktop")],
                 what="the link in the running program")


if __name__ == "__main__":
    main()
