"""Helpers of the window tests: calling commands from a page, a window manager on the test display,
and reading and driving X windows with xdotool."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, invoke, wait_for  # noqa: E402


def ok(program, family, command, args=None, window="main"):
    answer = invoke(program, family, command, args, window)
    if "error" in answer:
        raise AssertionError(f"{family}.{command} failed: {answer['error']}")
    return answer["ok"]


def geometry(desktop, wid):
    """(x, y, width, height) of an X window, its position relative to the screen."""
    out = desktop.x("xdotool", "getwindowgeometry", "--shell", wid)
    fields = dict(line.split("=", 1) for line in out.split())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def xdotool(desktop, *args):
    desktop.x("xdotool", *[str(a) for a in args])


class WindowManagerTest(DesktopTest):
    """A test desktop with openbox managing the windows, for what only a window manager does:
    minimising, maximising, full screen, and moves and resizes asked for by the program."""

    def setUp(self):
        super().setUp()
        if not shutil.which("openbox"):
            self.fail("openbox is needed for the window tests (scripts/deps.sh installs it)")
        config = os.path.join(self.desktop.home, "openbox-rc.xml")
        with open(config, "w") as rc:
            # No desktop margins and no animation: geometry then is exact and immediate.
            rc.write('<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">'
                     '<theme><animateIconify>no</animateIconify></theme>'
                     '<margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>'
                     '</openbox_config>')
        self.wm = subprocess.Popen(["openbox", "--config-file", config], env=self.desktop.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_wm)
        wait_for(lambda: "window id" in self.desktop.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 what="openbox to manage the screen")

    def stop_wm(self):
        self.wm.terminate()
        try:
            self.wm.wait(5)
        except subprocess.TimeoutExpired:
            self.wm.kill()
            self.wm.wait()


def settle(seconds=0.3):
    """Gives the window manager and the page a moment to see input that xdotool sent."""
    time.sleep(seconds)
