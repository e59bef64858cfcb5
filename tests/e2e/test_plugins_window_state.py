"""The window-state file as the program ends other than through its own exit (signals, the session bus
going away, kill -9), and the file's bounds: its size, the labels it keeps and stray temporaries."""
import json
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import invoke  # noqa: E402
from harness import main, wait_for, wait_for_page  # noqa: E402
from test_plugins_process import ProcessTest, placement  # noqa: E402

# The settle delay of a test run that must see only what the quit path saves.
NO_SETTLE = {"WEFT_TEST_SETTLE_MS": 3600000}


def geometry_of(saved):
    return tuple(saved.get(k) for k in ["x", "y", "width", "height"])


class StateTest(ProcessTest):
    def saved(self):
        try:
            with open(self.state_file()) as file:
                return json.load(file)
        except (OSError, ValueError):
            return None

    def write_state(self, content):
        os.makedirs(os.path.dirname(self.state_file()), exist_ok=True)
        with open(self.state_file(), "w" if isinstance(content, str) else "wb") as file:
            file.write(content)


class Ending(StateTest):
    def test_a_signal_ends_the_program_as_a_quit_does(self):
        for number, sig in enumerate([signal.SIGTERM, signal.SIGINT, signal.SIGHUP]):
            with self.subTest(signal=sig.name):
                program = self.launch(**NO_SETTLE)
                where = (100 + 10 * number, 80, 900, 640)
                self.place(program, *where)
                program.proc.send_signal(sig)
                self.assertEqual(program.wait(), 0)
                self.assertEqual(geometry_of(self.saved()["main"]), where)

    def test_the_session_bus_going_away_ends_the_program_as_a_quit_does(self):
        program = self.launch(**NO_SETTLE)
        self.place(program, 210, 90, 950, 660)
        self.desktop.dbus.terminate()
        self.assertEqual(program.wait(), 0)
        self.assertEqual(geometry_of(self.saved()["main"]), (210, 90, 950, 660))

    def test_the_display_going_away_loses_nothing_that_settled(self):
        program = self.launch()
        self.place(program, 230, 140, 960, 670)
        wait_for(lambda: (self.saved() or {}).get("main", {}).get("x") == 230, 10, what="the settled geometry")
        self.desktop.xvfb.kill()
        program.wait()  # GTK ends the process itself (status 1) when its display connection breaks
        self.assertEqual(geometry_of(self.saved()["main"]), (230, 140, 960, 670))

    def test_a_move_is_saved_once_it_settles(self):
        program = self.launch()
        self.place(program, 170, 110, 980, 690)
        wait_for(lambda: (self.saved() or {}).get("main", {}).get("x") == 170, 10, what="the settled geometry")
        self.assertEqual(geometry_of(self.saved()["main"]), (170, 110, 980, 690))
        program.proc.kill()
        program.wait()
        self.assertEqual(geometry_of(self.saved()["main"]), (170, 110, 980, 690))
        program = self.launch()
        self.assert_placed(program, (170, 110, 980, 690))


class Bounds(StateTest):
    def test_a_file_above_the_size_limit_is_not_read(self):
        padded = json.dumps({"main": {"width": 900, "height": 700, "x": 10, "y": 10}, "pad": "x" * (2 << 20)})
        for name, make in [("padded", lambda: self.write_state(padded)),
                           ("sparse", lambda: os.truncate(self.state_file(), 1 << 30))]:
            with self.subTest(file=name):
                self.write_state("")
                make()
                program = self.launch()
                wid = program.window_id()
                wait_for(lambda: placement(self.desktop, wid)[2:] == (1200, 800), 10, what="the default size")
                _, err = program.stop()
                self.assertIn(f"window state: {self.state_file()} is larger than 1 MiB; it is not read", err)

    def test_labels_of_closed_windows_are_kept_only_for_the_most_recent(self):
        old = {f"window-{n}": {"width": 300 + n, "height": 200} for n in range(100)}
        self.write_state(json.dumps({"main": {"width": 900, "height": 700}, **old}))
        program = self.launch()
        program.control({"op": "open", "label": "window-live", "url": "test/blank.html"})
        wait_for_page(program, "/test/blank.html", "window-live")
        self.assertEqual(invoke(program, "window-state", "save_window_state"), {"ok": None})
        kept = list(self.saved())
        self.assertEqual(sorted(kept), sorted(["main", "window-live"] + [f"window-{n}" for n in range(84, 100)]))
        self.assertEqual(self.saved()["window-99"]["width"], 399)

    def test_stray_temporaries_of_the_file_are_removed_at_start(self):
        self.write_state(json.dumps({"main": {"width": 900, "height": 700}}))
        folder = os.path.dirname(self.state_file())
        strays = [".window-state.json.Ab3xYz", ".window-state.json.000000"]
        others = [".window-state.json.keep", ".window-state.json.Ab3xYz7", "notes.json.Ab3xYz"]
        for name in strays + others:
            with open(os.path.join(folder, name), "w") as file:
                file.write("{")
        program = self.launch()
        wait_for(lambda: not any(os.path.exists(os.path.join(folder, n)) for n in strays), 10,
                 what="the stray temporaries to go")
        self.assertEqual(sorted(os.listdir(folder)), sorted([".window-state.json"] + others))
        program.stop()


if __name__ == "__main__":
    main()
