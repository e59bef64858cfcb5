"""The program's tray icon as a tray host sees it on the session bus: the StatusNotifierItem object and
its exported menu (com.canonical.dbusmenu), reached with the gdbus tool."""
import re
import subprocess

from harness import wait_for

ITEM_ROOT = "/org/ayatana/NotificationItem"


def gdbus(desktop, *args):
    done = subprocess.run(["gdbus", *args], env=desktop.env(), capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip())
    return done.stdout


def call(desktop, dest, path, method, *args):
    return gdbus(desktop, "call", "--session", "--dest", dest, "--object-path", path, "--method", method, *args)


def bus_names_of(desktop, pid):
    """The unique bus names whose connection belongs to the process."""
    names = re.findall(r"'(:\d+\.\d+)'", call(desktop, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus.ListNames"))
    owned = []
    for name in names:
        try:
            answer = call(desktop, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        except RuntimeError:
            continue  # gone meanwhile
        if int(re.search(r"uint32 (\d+)", answer).group(1)) == pid:
            owned.append(name)
    return owned


class TrayItem:
    """The indicator of a running program: its bus name and object paths."""

    def __init__(self, desktop, pid, timeout=30):
        self.desktop = desktop

        def find():
            for name in bus_names_of(desktop, pid):
                try:
                    xml = call(desktop, name, ITEM_ROOT, "org.freedesktop.DBus.Introspectable.Introspect")
                except RuntimeError:
                    continue
                nodes = re.findall(r'<node name="([^"]+)"', xml)
                if nodes:
                    return name, f"{ITEM_ROOT}/{nodes[0]}"
            return None

        self.bus_name, self.path = wait_for(find, timeout, interval=0.2, what="the tray icon on the session bus")
        self.menu_path = self.path + "/Menu"

    def properties(self):
        """The StatusNotifierItem's properties as text values."""
        text = call(self.desktop, self.bus_name, self.path, "org.freedesktop.DBus.Properties.GetAll",
                    "org.kde.StatusNotifierItem")
        return dict(re.findall(r"'(\w+)': <(?:objectpath |uint32 )?'?([^'>]*)'?>", text))

    def layout(self):
        """The menu's entries in order: (dbusmenu id, {property: value text})."""
        text = call(self.desktop, self.bus_name, self.menu_path, "com.canonical.dbusmenu.GetLayout",
                    "0", "int32 -1", "@as []")
        entries = []
        for item_id, props in re.findall(r"<\((\d+), \{([^}]*)\}, @av \[\]\)>", text):
            entries.append((int(item_id), dict(re.findall(r"'([\w-]+)': <'?([^'>]*)'?>", props))))
        return entries

    def ids_by_label(self):
        return {props["label"]: item_id for item_id, props in self.layout() if "label" in props}

    def event(self, item_id, kind="clicked"):
        """Sends a menu event as a tray host does when the user acts on an item."""
        call(self.desktop, self.bus_name, self.menu_path, "com.canonical.dbusmenu.Event",
             f"int32 {item_id}", kind, "<int32 0>", "uint32 0")

    def click(self, label):
        self.event(self.ids_by_label()[label])
