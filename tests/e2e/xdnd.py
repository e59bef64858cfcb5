"""A drag source of another program, speaking the XDND protocol (version 5) over Xlib: it drops a
text/uri-list on a point of a target window, as a file manager does when the user drops files.

The pointer is not involved: the source sends the protocol's messages itself (enter, position, drop)
and serves the target's requests for the dropped data, so the drop is exact and needs no timing."""
import ctypes
import ctypes.util
import time

_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_Display = ctypes.c_void_p
_xlib.XOpenDisplay.restype = _Display
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [_Display]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [_Display, ctypes.c_char_p, ctypes.c_int]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [_Display]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [_Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XDestroyWindow.argtypes = [_Display, ctypes.c_ulong]
_xlib.XSetSelectionOwner.argtypes = [_Display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XSendEvent.argtypes = [_Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XChangeProperty.argtypes = [_Display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_xlib.XPending.argtypes = [_Display]
_xlib.XNextEvent.argtypes = [_Display, ctypes.c_void_p]
_xlib.XFlush.argtypes = [_Display]
_xlib.XTranslateCoordinates.argtypes = [_Display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_ulong)]

_CLIENT_MESSAGE, _SELECTION_REQUEST, _SELECTION_NOTIFY = 33, 30, 31
_PROP_MODE_REPLACE = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("request", _SelectionRequest),
                ("selection", _Selection), ("pad", ctypes.c_long * 24)]


class DropFailed(Exception):
    pass


def drop_uris(display_name, target, point, uris, timeout=20.0):
    """Drops the addresses (a text/uri-list) on the point (x, y) of the X window `target`, offering
    the copy action. Returns whether the target accepted the drop (its XdndFinished answer)."""
    display = _xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        return _Drag(display, int(target), uris).run(point, timeout)
    finally:
        _xlib.XCloseDisplay(display)


class _Drag:
    def __init__(self, display, target, uris):
        self.display, self.target = display, target
        self.data = "".join(uri + "\r\n" for uri in uris).encode()
        atom = lambda name: _xlib.XInternAtom(display, name.encode(), 0)  # noqa: E731
        self.atoms = {name: atom(name) for name in (
            "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
            "XdndLeave", "XdndActionCopy", "text/uri-list", "TARGETS", "ATOM")}
        root = _xlib.XDefaultRootWindow(display)
        self.root = root
        self.source = _xlib.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        self.status = None
        self.finished = None

    def send(self, message, *data):
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = self.target
        event.client.message_type = self.atoms[message]
        event.client.format = 32
        for index, value in enumerate(data):
            event.client.data[index] = value
        _xlib.XSendEvent(self.display, self.target, 0, 0, ctypes.byref(event))
        _xlib.XFlush(self.display)

    def run(self, point, timeout):
        a = self.atoms
        try:
            _xlib.XSetSelectionOwner(self.display, a["XdndSelection"], self.source, 0)
            x, y = self.root_point(point)
            self.send("XdndEnter", self.source, 5 << 24, a["text/uri-list"], 0, 0)
            self.send("XdndPosition", self.source, 0, (x << 16) | y, 0, a["XdndActionCopy"])
            self.pump(lambda: self.status is not None, timeout, "the target's XdndStatus")
            if not self.status:
                self.send("XdndLeave", self.source, 0, 0, 0, 0)
                return False
            self.send("XdndDrop", self.source, 0, 0, 0, 0)
            self.pump(lambda: self.finished is not None, timeout, "the target's XdndFinished")
            return self.finished
        finally:
            _xlib.XDestroyWindow(self.display, self.source)

    def root_point(self, point):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        _xlib.XTranslateCoordinates(self.display, self.target, self.root, point[0], point[1],
                                    ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def pump(self, done, timeout, what):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                raise DropFailed(f"timed out waiting for {what}")
            if not _xlib.XPending(self.display):
                time.sleep(0.01)
                continue
            event = _Event()
            _xlib.XNextEvent(self.display, ctypes.byref(event))
            if event.type == _SELECTION_REQUEST:
                self.answer(event.request)
            elif event.type == _CLIENT_MESSAGE and event.client.message_type == self.atoms["XdndStatus"]:
                self.status = bool(event.client.data[1] & 1)
            elif event.type == _CLIENT_MESSAGE and event.client.message_type == self.atoms["XdndFinished"]:
                self.finished = bool(event.client.data[1] & 1)

    def answer(self, request):
        """Hands the dropped data (or the list of its types) to the target that asks for it."""
        a = self.atoms
        reply = _Event()
        reply.selection.type = _SELECTION_NOTIFY
        reply.selection.requestor = request.requestor
        reply.selection.selection = request.selection
        reply.selection.target = request.target
        reply.selection.time = request.time
        reply.selection.property = request.property
        if request.target == a["text/uri-list"]:
            _xlib.XChangeProperty(self.display, request.requestor, request.property, request.target, 8,
                                  _PROP_MODE_REPLACE, self.data, len(self.data))
        elif request.target == a["TARGETS"]:
            targets = (ctypes.c_ulong * 1)(a["text/uri-list"])
            _xlib.XChangeProperty(self.display, request.requestor, request.property, a["ATOM"], 32,
                                  _PROP_MODE_REPLACE, ctypes.cast(targets, ctypes.c_char_p), 1)
        else:
            reply.selection.property = 0
        _xlib.XSendEvent(self.display, request.requestor, 0, 0, ctypes.byref(reply))
        _xlib.XFlush(self.display)
