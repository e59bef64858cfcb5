"""File dialogs and the fs plug-in: a page reaches exactly the files and folders that the user chose in
a dialog during this run, by their real location; "..", doubled slashes and links take it nowhere else."""
import ctypes
import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import choose_path, invoke, invoke_later, press, restart  # noqa: E402
from harness import DesktopTest, main, wait_for_page  # noqa: E402

WRITE = """
try {
  await window.__WEFT_IPC__.invoke('fs', 'write_file', {path: %s, data: new TextEncoder().encode(%s), options: %s});
  return {ok: null};
} catch (e) { return {error: e.message}; }
"""


def refusal(path):
    return {"error": f'refused path "{path}": it is outside the files and folders this program may use'}


def read(path):
    with open(path) as file:
        return file.read()


class FileTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.home = self.desktop.home
        self.program = self.launch()

    def launch(self):
        program = self.start(WEFT_TEST_TRACE=1)  # dialogs.choose_path waits on its trace
        wait_for_page(program, "/index.html")
        return program

    def write(self, path, text, options=None):
        return self.program.eval(WRITE % (json.dumps(path), json.dumps(text), json.dumps(options or {})))

    def save_dialog(self, path, **options):
        call = invoke_later(self.program, "dialog", "save", {"title": "Save export", **options})
        choose_path(self.program, "Save export", path, save=True)
        return call.result()

    def open_dialog(self, path, **options):
        # The chooser starts in a real folder: from its "Recent" view a typed folder is not taken.
        call = invoke_later(self.program, "dialog", "open", {"title": "Open", "defaultPath": self.home, **options})
        choose_path(self.program, "Open", path, folder=options.get("directory", False))
        return call.result()

    def make(self, relative, content="secret\n"):
        path = os.path.join(self.home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(content)
        return path


class DesktopSave(FileTest):
    def test_saved_path_is_writable_and_no_other_path_is(self):
        os.makedirs(os.path.join(self.home, "exports"))
        target = os.path.join(self.home, "exports", "report.csv")
        self.assertEqual(self.save_dialog(target, defaultPath="report.csv"), {"ok": target})
        self.assertEqual(self.write(target, "a,b\n1,2\n"), {"ok": None})
        self.assertEqual(read(target), "a,b\n1,2\n")
        # The same file by another spelling is the same file.
        for spelling in [target.replace("/exports/", "//exports/"), target.replace("/exports/", "/exports/./"),
                         target.replace("/exports/", "/exports/../exports/")]:
            with self.subTest(spelling=spelling):
                self.assertEqual(self.write(spelling, "again\n"), {"ok": None})
        sibling = os.path.join(self.home, "exports", "other.csv")
        self.assertEqual(self.write(sibling, "x"), refusal(sibling))
        self.assertFalse(os.path.exists(sibling))

    def test_dot_dot_and_links_do_not_escape_the_chosen_file(self):
        secret = self.make("private/secret.txt")
        os.makedirs(os.path.join(self.home, "exports"))
        target = os.path.join(self.home, "exports", "out.txt")
        self.assertEqual(self.save_dialog(target), {"ok": target})
        climb = os.path.join(self.home, "exports", "out.txt", "..", "..", "private", "secret.txt")
        self.assertEqual(self.write(climb, "overwritten"), refusal(climb))
        # A link put where the chosen file was leads elsewhere: that place was never chosen.
        os.symlink(secret, target)
        self.assertEqual(self.write(target, "overwritten"), refusal(target))
        self.assertEqual(read(secret), "secret\n")

    def test_chosen_paths_are_forgotten_by_a_restart(self):
        target = os.path.join(self.home, "download.bin")
        self.assertEqual(self.save_dialog(target), {"ok": target})
        self.assertEqual(self.write(target, "first"), {"ok": None})
        restart(self.program)
        self.assertEqual(self.write(target, "second"), refusal(target))
        # Chosen again (as a new file, so that the chooser asks nothing more), it is admitted again.
        os.remove(target)
        self.assertEqual(self.save_dialog(target), {"ok": target})
        self.assertEqual(self.write(target, "second"), {"ok": None})
        self.assertEqual(read(target), "second")

    def test_write_file_keeps_the_mode_and_can_append(self):
        target = self.make("notes.txt", "one\n")
        os.chmod(target, 0o640)
        self.assertEqual(self.open_dialog(target), {"ok": target})
        self.assertEqual(self.write(target, "two\n", {"append": True}), {"ok": None})
        self.assertEqual(read(target), "one\ntwo\n")
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
        self.assertEqual([name for name in os.listdir(self.home) if name.endswith(".tmp")], [])

    def test_cancelled_dialog_answers_null_and_admits_nothing(self):
        call = invoke_later(self.program, "dialog", "save", {"title": "Save export"})
        press(self.desktop, "Save export", "Escape")
        self.assertEqual(call.result(), {"ok": None})
        self.assertEqual(self.write(os.path.join(self.home, "x"), "x"), refusal(os.path.join(self.home, "x")))


class OpenedFilesAndFolders(FileTest):
    def test_a_chosen_file_can_be_read_in_every_way_and_written_through_a_handle(self):
        path = self.make("letters.txt", "alpha\r\nbeta\n\ngamma")
        self.assertEqual(self.open_dialog(path), {"ok": path})
        self.assertEqual(invoke(self.program, "fs", "read_text_file", {"path": path}), {"ok": "alpha\r\nbeta\n\ngamma"})
        self.assertEqual(invoke(self.program, "fs", "exists", {"path": path}), {"ok": True})
        lines = self.program.eval("""
            const ipc = window.__WEFT_IPC__;
            const bytes = new Uint8Array(await ipc.invoke('fs', 'read_file', {path: %s}));
            const rid = await ipc.invoke('fs', 'read_text_file_lines', {path: %s});
            const lines = [];
            for (let line; (line = await ipc.invoke('fs', 'read_text_file_lines_next', {rid})) !== null;) lines.push(line);
            await ipc.invoke('resources', 'close', {rid});
            return {size: bytes.length, lines};""" % (json.dumps(path), json.dumps(path)))
        self.assertEqual(lines, {"size": 18, "lines": ["alpha", "beta", "", "gamma"]})

        written = self.program.eval("""
            const ipc = window.__WEFT_IPC__;
            const rid = await ipc.invoke('fs', 'open', {path: %s, options: {write: true, truncate: true}});
            const count = await ipc.invoke('fs', 'write', {rid, data: new TextEncoder().encode('rewritten')});
            await ipc.invoke('resources', 'close', {rid});
            let after;
            try { await ipc.invoke('fs', 'write', {rid, data: new Uint8Array([1])}); } catch (e) { after = e.message; }
            return {count, after};""" % json.dumps(path))
        self.assertEqual(written, {"count": 9, "after": "write needs the rid of a file that open returned"})
        self.assertEqual(read(path), "rewritten")

    def test_a_chosen_folder_admits_what_is_inside_it_and_nothing_outside(self):
        folder = os.path.join(self.home, "project")
        self.make("project/a.txt", "a")
        outside = self.make("outside.txt")
        os.symlink(outside, os.path.join(folder, "link-out"))
        self.assertEqual(self.open_dialog(folder, directory=True), {"ok": folder})
        entries = invoke(self.program, "fs", "read_dir", {"path": folder})
        self.assertEqual(entries, {"ok": [
            {"name": "a.txt", "isDirectory": False, "isFile": True, "isSymlink": False},
            {"name": "link-out", "isDirectory": False, "isFile": False, "isSymlink": True}]})
        self.assertEqual(invoke(self.program, "fs", "mkdir", {"path": folder + "/new/deeper", "recursive": True}),
                         {"ok": None})
        self.assertTrue(os.path.isdir(folder + "/new/deeper"))
        for path in [self.home, folder + "/../outside.txt", folder + "/link-out", "project/a.txt"]:
            with self.subTest(path=path):
                answer = invoke(self.program, "fs", "read_text_file", {"path": path})
                self.assertTrue(answer.get("error", "").startswith(f'refused path "{path}"'), answer)

    def test_a_folder_swapped_for_a_link_takes_no_command_outside(self):
        folder = os.path.join(self.home, "chosen")
        os.makedirs(folder)
        # Chosen while empty: the chooser would step into a folder with folders in it.
        self.assertEqual(self.open_dialog(folder, directory=True), {"ok": folder})
        self.make("chosen/sub/data.txt", "inside")
        outside = os.path.dirname(self.make("outside/data.txt", "outside"))
        os.symlink(outside, os.path.join(folder, "swap"))
        # Another process keeps exchanging the folder "sub" with the link while the page works in it.
        libc = ctypes.CDLL(None, use_errno=True)
        rename_exchange = 2
        stop = threading.Event()

        def swap():
            sub, link = os.path.join(folder, "sub").encode(), os.path.join(folder, "swap").encode()
            while not stop.is_set():
                libc.renameat2(-100, sub, -100, link, rename_exchange)  # AT_FDCWD
        swapper = threading.Thread(target=swap)
        swapper.start()
        try:
            outside_reads = self.program.eval("""
                const ipc = window.__WEFT_IPC__;
                const data = new TextEncoder().encode('written');
                let outside = 0;
                for (let i = 0; i < 400; i++) {
                  try { if (await ipc.invoke('fs', 'read_text_file', {path: %s}) === 'outside') outside++; } catch {}
                  try { await ipc.invoke('fs', 'write_file', {path: %s, data}); } catch {}
                }
                return outside;""" % (json.dumps(folder + "/sub/data.txt"), json.dumps(folder + "/sub/written.txt")),
                timeout=120)
        finally:
            stop.set()
            swapper.join()
        self.assertEqual(outside_reads, 0)
        self.assertEqual(sorted(os.listdir(outside)), ["data.txt"])
        self.assertEqual(read(os.path.join(outside, "data.txt")), "outside")

    def test_errors_name_the_path(self):
        folder = os.path.join(self.home, "empty")
        os.makedirs(folder)
        self.assertEqual(self.open_dialog(folder, directory=True), {"ok": folder})
        missing = folder + "/missing.txt"
        self.assertEqual(invoke(self.program, "fs", "read_text_file", {"path": missing}),
                         {"error": f'cannot read "{missing}": No such file or directory'})
        self.assertEqual(invoke(self.program, "fs", "exists", {"path": missing}), {"ok": False})
        self.assertEqual(self.write(missing, "x", {"create": False}),
                         {"error": f'cannot write "{missing}": No such file or directory'})


class MessageDialogs(FileTest):
    def test_the_answer_is_the_button_that_closed_the_dialog(self):
        cases = [
            ({"buttons": "ok"}, "Escape", "ok"),
            ({"buttons": "ok-cancel", "kind": "warning"}, "Return", "ok"),
            ({"buttons": "ok-cancel"}, "Escape", "cancel"),
            ({"buttons": "yes-no", "kind": "error"}, "Return", "yes"),
            ({"buttons": "yes-no"}, "Escape", "no"),
            ({"buttons": {"yes": "Delete_all", "no": "Keep"}}, "Return", "yes"),
            ({"buttons": {"ok": "Export", "cancel": "Back"}}, "Escape", "cancel"),
        ]
        for options, key, expected in cases:
            with self.subTest(options=options, key=key):
                call = invoke_later(self.program, "dialog", "message", {"title": "Question", "message": "Sure?", **options})
                press(self.desktop, "Question", key)
                self.assertEqual(call.result(), {"ok": expected})

    def test_malformed_requests_fail_without_a_dialog(self):
        for args, error in [({"message": "x", "kind": "fatal"}, "kind must be info, warning or error"),
                            ({"message": "x", "buttons": "maybe"}, "buttons must be ok, ok-cancel, yes-no or an object of labels"),
                            ({"message": 3}, "message must be a text")]:
            with self.subTest(args=args):
                self.assertEqual(invoke(self.program, "dialog", "message", args), {"error": error})
        self.assertEqual(invoke(self.program, "dialog", "open", {"filters": [{"name": "x", "extensions": ["a/b"]}]}),
                         {"error": "a filter extension must not contain /, *, ?, [ or ]: a/b"})


if __name__ == "__main__":
    main()
