"""Answers the program's GTK dialogs as a user would, with xdotool keystrokes."""
import json
import time
from concurrent.futures import ThreadPoolExecutor

from harness import invoke, wait_for  # noqa: F401 (invoke is used by the tests through this module)


_background = ThreadPoolExecutor(max_workers=4)


def invoke_later(program, family, command, args=None, window="main"):
    """Starts a call that waits for a dialog; .result() gives its answer once the dialog is answered."""
    return _background.submit(invoke, program, family, command, args, window, 60)


def call_and_leave(program, family, command, args=None, window="main"):
    """Calls a command that ends the process (exit, restart) without waiting for its answer."""
    script = "window.__WEFT_IPC__.invoke(%s, %s, %s); return null" % (
        json.dumps(family), json.dumps(command), json.dumps(args or {}))
    try:
        program.eval(script, window)
    except ConnectionError:
        pass  # the process ended before the control socket answered


def restart(program):
    """Restarts the program through the process plug-in and waits for the new run's main page."""
    program.eval("window.beforeRestart = true; return null")
    call_and_leave(program, "process", "restart")

    def fresh_page():
        try:
            return program.eval("return !window.beforeRestart && location.pathname === '/index.html' && "
                                "document.readyState === 'complete'")
        except Exception:
            return False
    wait_for(fresh_page, 30, what="the restarted program's page")


def find_dialog(desktop, title):
    ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
    return ids[0] if ids else None


def keys(desktop, *names):
    desktop.x("xdotool", "key", "--delay", "50", *names)


def type_text(desktop, text):
    desktop.x("xdotool", "type", "--delay", "10", text)


def answer(desktop, title, *steps):
    """Focuses the dialog titled `title` and plays the steps (callables taking the desktop) until
    the dialog closes. A dialog that has just appeared may still drop keys while it settles, so
    the steps are played again when it stays open."""
    wid = wait_for(lambda: find_dialog(desktop, title), 20, what=f"the dialog titled {title}")
    for _ in range(4):
        time.sleep(0.5)
        desktop.x("xdotool", "windowfocus", "--sync", wid)
        for step in steps:
            step(desktop)
        try:
            wait_for(lambda: not find_dialog(desktop, title), 3, what="the dialog to close")
            return
        except TimeoutError:
            pass
    raise TimeoutError(f"the dialog titled {title} did not take the answer")


def choose_path(desktop, title, path, save=False):
    """Types a path into the file chooser titled `title` and accepts it. The save dialog's name field
    takes a whole path; the open dialog takes it in its location field (ctrl+L)."""
    select = ("ctrl+a",) if save else ("ctrl+l", "ctrl+a")
    answer(desktop, title, lambda d: keys(d, *select), lambda d: type_text(d, path), lambda d: keys(d, "Return"))


def press(desktop, title, key):
    """Closes the dialog titled `title` with one key: Return takes the default button, Escape dismisses."""
    answer(desktop, title, lambda d: keys(d, key))
