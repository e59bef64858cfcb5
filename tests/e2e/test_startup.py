"""The program opens its frameless main window and fails start-up with the exact reports."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, main, open_page, wait_for, wait_for_page, window_geometry  # noqa: E402
from x11 import send_close_request  # noqa: E402


class MainWindow(DesktopTest):
    def test_frameless_main_window(self):
        program = self.start()
        wid = program.window_id("Brenox")
        self.assertEqual(window_geometry(self.desktop, wid), (1200, 800))
        hints = self.desktop.x("xprop", "-id", wid, "WM_NORMAL_HINTS")
        self.assertRegex(hints, r"program specified minimum size: 800 by 600")
        self.assertNotIn("maximum size", hints)
        # Motif hints: flags with the decorations bit set, decorations 0 -> no native frame.
        motif = self.desktop.x("xprop", "-id", wid, "_MOTIF_WM_HINTS")
        values = [int(v, 0) for v in re.findall(r"0x[0-9a-f]+|\d+", motif.split("=", 1)[1])]
        self.assertTrue(values[0] & 2, motif)
        self.assertEqual(values[2], 0, motif)

    def test_start_page_comes_from_the_asset_table(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        self.assertEqual(program.eval("return location.href"), "weft://localhost/index.html")
        # The title bar's markup, its style sheet and the script that fills in the version all came
        # through our scheme.
        self.assertEqual(program.eval("return document.getElementById('product').textContent"), "Brenox")
        wait_for(lambda: program.eval("return document.getElementById('version').textContent") == "Version 26.6.0",
                 what="the version on the start page")
        self.assertEqual(program.eval("return getComputedStyle(document.querySelector('.titlebar')).height"), "36px")
        # A route of the web client loads the start page too.
        program.eval("location.href = '/dashboard'; return null")
        wait_for_page(program, "/dashboard")
        self.assertEqual(program.eval("return document.title"), "Brenox")

    def test_plugins_set_up_in_order_then_window(self):
        program = self.start(WEFT_TEST_TRACE=1)
        program.window_id("Brenox")
        _, err = program.stop()
        trace = [line.removeprefix("weft-trace: ") for line in err.splitlines() if line.startswith("weft-trace: ")]
        self.assertEqual(trace[:10], [
            "setup http", "setup dialog", "setup fs", "setup shell", "setup window-state",
            "setup notification", "setup single-instance", "setup deep-link", "setup process", "window main"])

    def test_closing_the_last_window_ends_with_zero(self):
        program = self.start()
        wid = program.window_id("Brenox")
        # The start page keeps close requests (it hides the window); a page without a listener does not.
        wait_for_page(program, "/index.html")
        open_page(program, "/test/blank.html")
        send_close_request(self.desktop.display, wid)
        self.assertEqual(program.wait(), 0)


class StartupFailures(DesktopTest):
    def run_failing(self, point):
        done = self.desktop.run(WEFT_TEST_FAIL=point, WEFT_TEST_TRACE=1)
        self.assertEqual(done.returncode, 101, done.stderr)
        return [line for line in done.stderr.splitlines() if line.startswith("weft-trace: ") is False]

    def test_context_thread_cannot_start(self):
        self.assertEqual(self.run_failing("context-thread"), [
            "failed at src/lib:89:10:",
            "unable to create thread with 8MiB stack: system error 11 (Resource temporarily unavailable)"])

    def test_context_build_panics(self):
        self.assertEqual(self.run_failing("context-build"), [
            "thread 'generated context creator' failed:",
            "injected failure while building",
            "the generated context panicked during its creation"])

    def test_plugin_setup_fails_and_later_plugins_are_not_set_up(self):
        done = self.desktop.run(WEFT_TEST_FAIL="plugin:fs", WEFT_TEST_TRACE=1)
        self.assertEqual(done.returncode, 101)
        lines = done.stderr.splitlines()
        self.assertEqual([l for l in lines if l.startswith("weft-trace: ")],
                         ["weft-trace: setup http", "weft-trace: setup dialog", "weft-trace: setup fs"])
        self.assertEqual([l for l in lines if not l.startswith("weft-trace: ")], [
            "failed at src/lib:90:6:",
            "error while running the application: plug-in fs: injected failure"])

    def test_each_plugin_failure_ends_with_its_report(self):
        # Once the single-instance plug-in serves the session bus, a later failure tears it down
        # again: a few rounds, since that teardown used to hang now and then.
        plugins = ["http", "dialog", "fs", "shell", "window-state", "notification", "single-instance", "deep-link",
                   "process"]
        for _ in range(5):
            for plugin in plugins:
                with self.subTest(plugin=plugin):
                    done = self.desktop.run(WEFT_TEST_FAIL=f"plugin:{plugin}")
                    self.assertEqual(done.returncode, 101, done.stderr)
                    self.assertEqual(done.stderr.splitlines(), [
                        "failed at src/lib:90:6:",
                        f"error while running the application: plug-in {plugin}: injected failure"])

    def test_setup_hook_fails(self):
        lines = self.run_failing("setup-hook")
        self.assertEqual(lines, ["Failed to setup app: injected failure"])


if __name__ == "__main__":
    main()
