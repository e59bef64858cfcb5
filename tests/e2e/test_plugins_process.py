"""Exit codes and restarts through the process plug-in, and window geometry kept across runs by the
window-state plug-in (the screen is 1920x1080 without a window manager, so placements are exact)."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import call_and_leave, invoke, restart  # noqa: E402
from harness import DesktopTest, main, open_page, wait_for, wait_for_page  # noqa: E402
from x11 import send_close_request  # noqa: E402


def placement(desktop, wid):
    """(x, y, width, height) of a window on the screen."""
    fields = {}
    for line in desktop.x("xwininfo", "-id", wid).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key.strip()] = value.strip()
    return tuple(int(fields[k]) for k in ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"])


class ProcessTest(DesktopTest):
    def launch(self, **extra):
        program = self.start(**extra)
        wait_for_page(program, "/index.html")
        return program

    def state_file(self):
        return os.path.join(self.desktop.home, ".config", "com.brenox.app", ".window-state.json")

    def place(self, program, x, y, width, height):
        wid = program.window_id()
        self.desktop.x("xdotool", "windowsize", wid, str(width), str(height), "windowmove", wid, str(x), str(y))
        wait_for(lambda: placement(self.desktop, wid) == (x, y, width, height), 10, what="the window to move")

    def assert_placed(self, program, expected):
        wid = program.window_id()
        wait_for(lambda: placement(self.desktop, wid) == expected, 10, what=f"the window at {expected}")


class Exit(ProcessTest):
    def test_exit_ends_the_process_with_the_code(self):
        for code in [0, 3, 255]:
            with self.subTest(code=code):
                program = self.launch()
                call_and_leave(program, "process", "exit", {"code": code})
                self.assertEqual(program.wait(), code)

    def test_a_code_that_is_no_exit_status_is_refused(self):
        program = self.launch()
        for code in ["1", 2 ** 31, 1.5]:
            with self.subTest(code=code):
                answer = invoke(program, "process", "exit", {"code": code})
                self.assertEqual(answer, {"error": "code must be a whole number from -2147483648 to 2147483647"})
        self.assertIsNone(program.proc.poll())


def children(pid):
    """(name, state) of every process whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
        except (OSError, ValueError):
            continue  # not a process, or gone meanwhile
        name, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if entry.isdigit() and int(fields[1]) == pid:
            found.append((name, fields[0]))
    return sorted(found)


class Restart(ProcessTest):
    def test_restarts_leave_no_descriptor_or_process_of_the_old_run(self):
        program = self.launch()
        pid = program.proc.pid
        first = children(pid)
        self.assertTrue(first and all(state != "Z" for _, state in first), first)
        descriptors = []
        for _ in range(8):
            restart(program)
            wait_for(lambda: len(children(pid)) == len(first), 10, what="the new run's helper processes")
            self.assertEqual([name for name, _ in children(pid)], [name for name, _ in first])
            self.assertNotIn("Z", [state for _, state in children(pid)])
            descriptors.append(len(os.listdir(f"/proc/{pid}/fd")))
        self.assertLessEqual(max(descriptors), descriptors[0] + 2, descriptors)


class WindowState(ProcessTest):
    def test_geometry_survives_exit_and_restart(self):
        program = self.launch()
        self.place(program, 150, 120, 1000, 700)
        call_and_leave(program, "process", "exit", {"code": 0})
        self.assertEqual(program.wait(), 0)
        self.assertEqual(os.stat(self.state_file()).st_mode & 0o777, 0o600)
        with open(self.state_file()) as file:
            saved = json.load(file)["main"]
        self.assertEqual({k: saved[k] for k in ["x", "y", "width", "height", "decorated", "visible"]},
                         {"x": 150, "y": 120, "width": 1000, "height": 700, "decorated": False, "visible": True})

        program = self.launch()
        self.assert_placed(program, (150, 120, 1000, 700))
        self.place(program, 300, 200, 900, 650)
        restart(program)
        self.assert_placed(program, (300, 200, 900, 650))

    def test_closing_the_window_saves_it_as_it_was_while_open(self):
        program = self.launch()
        open_page(program, "/test/bridge.html")  # a page that does not take the close request itself
        self.place(program, 40, 30, 1100, 750)
        send_close_request(self.desktop.display, program.window_id())
        self.assertEqual(program.wait(), 0)
        with open(self.state_file()) as file:
            saved = json.load(file)["main"]
        self.assertEqual({k: saved[k] for k in ["x", "y", "width", "height", "visible"]},
                         {"x": 40, "y": 30, "width": 1100, "height": 750, "visible": True})

    def test_damaged_or_off_screen_state_falls_back(self):
        os.makedirs(os.path.dirname(self.state_file()))
        cases = [
            ("{not json", None),
            (json.dumps({"main": {"width": "wide", "height": 700}}), None),
            (json.dumps({"main": {"width": 0, "height": 700, "x": 10, "y": 10}}), None),
            (json.dumps({"main": {"width": 1000, "height": 700, "x": 5000, "y": -4000}}), (920, 0, 1000, 700)),
            (json.dumps({"main": {"width": 1000, "height": 700, "x": 1900, "y": 1070}}), (920, 380, 1000, 700)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                with open(self.state_file(), "w") as file:
                    file.write(text)
                program = self.launch()
                wid = program.window_id()
                if expected is None:
                    wait_for(lambda: placement(self.desktop, wid)[2:] == (1200, 800), 10, what="the default size")
                else:
                    self.assert_placed(program, expected)
                program.stop()

    def test_commands(self):
        # No save once the window settles: the file holds only what the commands save.
        program = self.launch(WEFT_TEST_SETTLE_MS=3600000)
        self.assertEqual(invoke(program, "window-state", "filename"), {"ok": ".window-state.json"})
        self.place(program, 100, 50, 1000, 700)
        # Only the size (flag 1) goes to the file.
        self.assertEqual(invoke(program, "window-state", "save_window_state", {"flags": 1}), {"ok": None})
        with open(self.state_file()) as file:
            self.assertEqual({k: v for k, v in json.load(file)["main"].items() if k in "x y width height".split()},
                             {"width": 1000, "height": 700})
        self.assertEqual(invoke(program, "window-state", "save_window_state"), {"ok": None})
        self.place(program, 400, 300, 850, 650)
        self.assertEqual(invoke(program, "window-state", "restore_state", {"label": "main", "flags": 2}), {"ok": None})
        self.assert_placed(program, (100, 50, 850, 650))
        self.assertEqual(invoke(program, "window-state", "restore_state", {"label": "other"}),
                         {"error": "no window labelled other"})


if __name__ == "__main__":
    main()
