"""Notifications reach the desktop's notification service on the session bus, from the plug-in's
commands and from the page's Notification class; without a service, permission is denied."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import invoke  # noqa: E402
from harness import DesktopTest, main, wait_for, wait_for_page  # noqa: E402

SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_notifications.py")


def python_with_gi():
    for python in [sys.executable, "/usr/bin/python3"]:
        if subprocess.run([python, "-c", "import gi"], capture_output=True).returncode == 0:
            return python
    raise RuntimeError("the notification tests need PyGObject (Debian package python3-gi)")


class WithService(DesktopTest):
    def setUp(self):
        super().setUp()
        self.record = os.path.join(self.desktop.home, "notifications.jsonl")
        service = subprocess.Popen([python_with_gi(), SERVICE, self.record], env=self.desktop.env(),
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(service.wait)
        self.addCleanup(service.terminate)
        self.assertEqual(service.stdout.readline().strip(), "ready")
        service.stdout.close()
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def received(self, count):
        def lines():
            if not os.path.exists(self.record):
                return None
            with open(self.record) as file:
                found = [json.loads(line) for line in file]
            return found if len(found) >= count else None
        return wait_for(lines, 10, what=f"{count} notifications at the service")

    def test_notify_reaches_the_service(self):
        self.assertEqual(invoke(self.program, "notification", "is_permission_granted"), {"ok": True})
        self.assertEqual(invoke(self.program, "notification", "request_permission"), {"ok": "granted"})
        answer = invoke(self.program, "notification", "notify", {"title": "Export done", "body": "report.csv saved",
                                                                 "icon": "document-save"})
        self.assertIsInstance(answer.get("ok"), int, answer)
        self.assertEqual(self.received(1), [{
            "app": "Brenox", "icon": "document-save", "summary": "Export done", "body": "report.csv saved",
            "hints": {"desktop-entry": "com.brenox.app", "urgency": 1}, "timeout": -1}])

    def test_the_page_notification_class_uses_the_service(self):
        # The page's class learns the permission from the plug-in once the page is parsed.
        wait_for(lambda: self.program.eval("return Notification.permission") == "granted", 10,
                 what="the permission to reach the page")
        shown = self.program.eval("""
            const asked = await Notification.requestPermission();
            const note = new Notification('New message', {body: 'from Ada'});
            const event = await new Promise((resolve) => {
              note.onshow = () => resolve('show');
              note.onerror = () => resolve('error');
            });
            return {asked, event, after: Notification.permission};""")
        self.assertEqual(shown, {"asked": "granted", "event": "show", "after": "granted"})
        note = self.received(1)[0]
        self.assertEqual((note["summary"], note["body"]), ("New message", "from Ada"))

    def test_the_other_commands_answer_plainly(self):
        for command, args, expected in [
                ("get_pending", {}, {"ok": []}), ("get_active", {}, {"ok": []}), ("list_channels", {}, {"ok": []}),
                ("permission_state", {}, {"ok": "granted"}), ("cancel", {"notifications": [1]}, {"ok": None}),
                ("register_listener", {"event": "actionPerformed"},
                 {"error": "notification.register_listener is not supported on this desktop"}),
                ("create_channel", {}, {"error": "notification.create_channel is not supported on this desktop"}),
                ("notify", {"body": "no title"}, {"error": "a notification needs a title"})]:
            with self.subTest(command=command):
                self.assertEqual(invoke(self.program, "notification", command, args), expected)
        self.assertEqual(invoke(self.program, "notification", "batch",
                                {"notifications": [{"title": "one"}, {"title": "two"}]}), {"ok": None})
        self.assertEqual([note["summary"] for note in self.received(2)], ["one", "two"])


class WithoutService(DesktopTest):
    def test_permission_is_denied_and_notify_fails(self):
        program = self.start()
        wait_for_page(program, "/index.html")
        self.assertEqual(invoke(program, "notification", "is_permission_granted"), {"ok": False})
        self.assertEqual(invoke(program, "notification", "request_permission"), {"ok": "denied"})
        failed = invoke(program, "notification", "notify", {"title": "x"})
        self.assertTrue(failed.get("error", "").startswith("the notification service did not take the notification"),
                        failed)
        self.assertEqual(program.eval("""
            const note = new Notification('x');
            const event = await new Promise((resolve) => { note.onshow = () => resolve('show');
                                                           note.onerror = () => resolve('error'); });
            return [Notification.permission, event];"""), ["default", "error"])


if __name__ == "__main__":
    main()
