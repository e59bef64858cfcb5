"""Answers the program's GTK dialogs as a user would, with xdotool keystrokes."""
import json
from concurrent.futures import ThreadPoolExecutor

from harness import ScriptError, invoke, wait_for  # noqa: F401 (invoke is used by the tests through this module)


CHOSEN = "weft-trace: file chooser selection: "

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
        # While the process image is replaced, the control socket is gone or not yet answering.
        try:
            return program.eval("return !window.beforeRestart && location.pathname === '/index.html' && "
                                "document.readyState === 'complete'", timeout=5)
        except (ScriptError, ConnectionError, TimeoutError):
            return False
    wait_for(fresh_page, 60, what="the restarted program's page", program=program)


def find_dialog(desktop, title):
    ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
    return ids[0] if ids else None


def keys(desktop, *names):
    desktop.x("xdotool", "key", "--delay", "50", *names)


def type_text(desktop, text):
    desktop.x("xdotool", "type", "--delay", "10", text)


def answer(desktop, title, *steps):
    """Focuses the dialog titled `title`, plays the steps (callables taking the desktop) once and
    waits for the dialog to close. Keys go to the window that has the input focus: they are sent only
    once the dialog has it."""
    wid = wait_for(lambda: find_dialog(desktop, title), 20, what=f"the dialog titled {title}")
    desktop.x("xdotool", "windowfocus", "--sync", wid)
    wait_for(lambda: desktop.x("xdotool", "getwindowfocus").strip() == wid, 20,
             what=f"the dialog titled {title} to have the input focus")
    for step in steps:
        step(desktop)
    wait_for(lambda: not find_dialog(desktop, title), 30, what=f"the dialog titled {title} to take the answer")


def choose_path(program, title, path, save=False, folder=False):
    """Types a path into the file chooser titled `title` and accepts it. The save dialog's name field
    takes a whole path; the open dialog takes it in its location field (ctrl+L).
    The dialog's accept button follows the typed path only a moment after the last key stroke, when
    the chooser reports that its selection changed; until then Return is not taken. The program
    traces that report (it runs with WEFT_TEST_TRACE set) and Return waits for it. A folder chooser
    sends no such report and keeps its button as it is."""
    select = ("ctrl+a",) if save else ("ctrl+l", "ctrl+a")
    steps = [lambda d: keys(d, *select), lambda d: type_text(d, path)]
    if not folder:
        mark = []
        steps[1:1] = [lambda d: mark.append(len(program.stderr()))]
        steps.append(lambda d: wait_for(lambda: f"{CHOSEN}{path}\n" in program.stderr()[mark[0]:], 20,
                                        what=f"the dialog titled {title} to take the typed path", program=program))
    answer(program.desktop, title, *steps, lambda d: keys(d, "Return"))


def press(desktop, title, key):
    """Closes the dialog titled `title` with one key: Return takes the default button, Escape dismisses."""
    answer(desktop, title, lambda d: keys(d, key))
