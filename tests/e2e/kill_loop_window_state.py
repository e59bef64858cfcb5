"""kill -9 in the middle of window-state saves: each round starts the program, has its page save the
window state as fast as it can while the window is resized, kills the program with SIGKILL at a random
moment and classifies the state file (see kill_loop.py). The next start must remove the temporaries
that a killed save left behind. Run by hand with --rounds 100."""
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
import kill_loop  # noqa: E402
from harness import Desktop, wait_for_page  # noqa: E402

FILE_NAME = ".window-state.json"
FIELDS = {"width", "height", "x", "y", "maximized", "visible", "decorated", "fullscreen"}
SAVE_LOOP = """
(async () => {
  for (;;) await window.__WEFT_IPC__.invoke('window-state', 'save_window_state', {});
})();
return null;
"""


class Loop:
    def __init__(self):
        self.desktop = Desktop()
        self.folder = os.path.join(self.desktop.home, ".config", "com.brenox.app")
        self.path = os.path.join(self.folder, FILE_NAME)
        self.left_behind = set()
        self.kills_mid_write = 0

    def temporaries(self):
        if not os.path.isdir(self.folder):
            return set()
        return {name for name in os.listdir(self.folder)
                if name.startswith(FILE_NAME + ".") and len(name) == len(FILE_NAME) + 7}

    def text(self):
        try:
            with open(self.path) as file:
                return file.read()
        except (OSError, UnicodeDecodeError):
            return None

    def whole(self, text):
        try:
            states = json.loads(text)
        except (TypeError, ValueError):
            return False
        main = states.get("main") if isinstance(states, dict) else None
        return isinstance(main, dict) and set(main) == FIELDS

    def start(self, tally):
        """Starts the program and counts the temporaries of the last kill that the start left."""
        program = self.desktop.start()
        wait_for_page(program, "/index.html")
        program.window_id()
        tally.add("stray", len(self.left_behind & self.temporaries()))
        return program

    def round(self, tally, rng, number):
        program = self.start(tally)
        before = self.text()
        wid = program.window_id()
        stop = threading.Event()

        def resize():
            step = 0
            while not stop.is_set():
                step += 1
                self.desktop.x("xdotool", "windowsize", wid, str(900 + step % 200), str(600 + step % 150))

        resizer = threading.Thread(target=resize)
        resizer.start()
        try:
            program.eval(SAVE_LOOP)
            threading.Event().wait(rng.uniform(0.2, 1.2))
            program.proc.send_signal(signal.SIGKILL)
            program.proc.wait(30)
            program.stop()  # reads the rest of its output
        finally:
            stop.set()
            resizer.join()
        after = self.text()
        if before is not None and after == before:
            tally.add("complete-old")
        elif self.whole(after):
            tally.add("complete-new")
        else:
            tally.add("damaged")
            print(f"round {number}: damaged state file: {after!r:.200}", flush=True)
        self.left_behind = self.temporaries()
        self.kills_mid_write += bool(self.left_behind)

    def finish(self, tally):
        """One more start, to see that the last kill's temporaries go too."""
        self.start(tally).stop()
        print(f"kills that left a temporary behind: {self.kills_mid_write}", flush=True)


if __name__ == "__main__":
    loop = Loop()
    try:
        kill_loop.run("window-state saves", loop.round, loop.finish)
    finally:
        loop.desktop.close()
