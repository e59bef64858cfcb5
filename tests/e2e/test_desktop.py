"""The test desktop itself: its X server keeps running as it is when its last client leaves, like a
desktop's, so a program that restarts itself (and so is for a moment no client at all) connects to
the same server again; and a program that ends while a test waits on it fails the wait at once."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import restart  # noqa: E402
from harness import DesktopTest, ProgramEnded, main, wait_for_page  # noqa: E402

RESTARTS = 12


class Display(DesktopTest):
    def test_the_server_keeps_its_state_when_its_last_client_leaves(self):
        # Each xprop is the server's only client while it runs; a reset would drop the root property.
        self.desktop.x("xprop", "-root", "-f", "BRENOX_MARK", "8s", "-set", "BRENOX_MARK", "kept")
        self.assertIn('"kept"', self.desktop.x("xprop", "-root", "BRENOX_MARK"))

    def test_the_program_restarts_again_and_again(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        for _ in range(RESTARTS):
            restart(program)
        self.assertIsNone(program.proc.poll())


class Waits(DesktopTest):
    def test_a_program_that_ends_fails_the_wait_at_once(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        program.proc.send_signal(signal.SIGKILL)
        with self.assertRaises(ProgramEnded) as ended:
            wait_for_page(program, "/test/bridge.html", timeout=600)
        self.assertIn(f"status {-signal.SIGKILL}", str(ended.exception))


if __name__ == "__main__":
    main()
