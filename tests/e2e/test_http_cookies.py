"""The HTTP plug-in's cookie jar in the real program: a cookie set by one response goes out with the
next request to its host, stays out of the page's view, and survives a restart of the program, also
when the jar's file was damaged, edited, oversized or surrounded by leftovers of an earlier run."""
import json
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, wait_for  # noqa: E402
from http_tests import HttpTest  # noqa: E402


class CookieJar(HttpTest):
    def jar(self):
        return os.path.join(self.desktop.home, ".local", "share", "com.brenox.app", "cookies.json")

    def sent_headers(self, url, program=None):
        answer = self.fetch(url, program=program)
        return json.loads(answer["text"])["headers"]

    def sent_cookie(self, url, program=None):
        return self.sent_headers(url, program).get("cookie")

    def restart_with_jar(self, content):
        """Ends the program, leaves `content` (bytes) as its jar and starts it again."""
        self.program.stop()
        with open(self.jar(), "wb") as file:
            file.write(content)
        self.program = self.start_program()

    def sign_in_and_wait_for_the_save(self):
        answer = self.fetch("https://app.brenox.com/set-cookie?name=session&value=abc123")
        self.assertEqual(answer.get("status"), 200, answer)
        def saved():
            with open(self.jar()) as file:
                return "abc123" in file.read()
        wait_for(lambda: os.path.exists(self.jar()) and saved(), what="the saved cookie jar")

    def test_cookie_is_sent_back_and_survives_a_restart(self):
        set_answer = self.fetch("https://app.brenox.com/set-cookie?name=session&value=abc123")
        self.assertEqual(set_answer.get("status"), 200, set_answer)
        self.assertNotIn("set-cookie", set_answer["headers"])  # the jar keeps it, the page does not see it
        self.assertEqual(self.sent_cookie("https://app.brenox.com/echo"), "session=abc123")
        # A host-only cookie: not sent to another subdomain.
        self.assertIsNone(self.sent_cookie("https://files.brenox.com/echo"))

        jar = os.path.join(self.desktop.home, ".local", "share", "com.brenox.app", "cookies.json")
        def saved():
            if not os.path.exists(jar):
                return False
            with open(jar) as file:
                return "abc123" in file.read()
        wait_for(saved, what="the saved cookie jar")
        self.assertEqual(stat.S_IMODE(os.stat(jar).st_mode), 0o600)

        # The first program ends without warning; the second one, in the same home, still signs in.
        self.program.proc.kill()
        self.program.stop()
        second = self.start_program()
        self.assertEqual(self.sent_cookie("https://app.brenox.com/echo", program=second), "session=abc123")


    def test_a_stored_cookie_cannot_add_a_request_header(self):
        def cookie(name, value, domain="app.brenox.com", path="/"):
            return {"name": name, "value": value, "domain": domain, "path": path, "expires": 4102444800,
                    "secure": True, "http_only": True, "same_site": "lax"}
        cookies = [cookie("good", "1"), cookie("a", "x\r\nX-Injected: value"),
                   cookie("b\r\nX-Injected: name", "x"), cookie("c", "x", "app.brenox.com\r\nX-Injected: domain"),
                   cookie("d", "x", path="/\r\nX-Injected: path")]
        self.restart_with_jar(json.dumps({"version": 1, "cookies": cookies}).encode())
        headers = self.sent_headers("https://app.brenox.com/echo")
        self.assertNotIn("x-injected", headers)
        self.assertEqual(headers.get("cookie"), "good=1")

    def test_a_server_cannot_grow_the_jar_past_the_limit_of_a_domain(self):
        answer = self.fetch("https://app.brenox.com/set-cookies?n=200&prefix=c")
        self.assertEqual(answer.get("status"), 200, answer)
        # The newest 180 stay.
        self.assertEqual(self.sent_cookie("https://app.brenox.com/echo"),
                         "; ".join(f"c{i}=1" for i in range(20, 200)))

    def test_a_damaged_or_oversized_jar_is_kept_aside_and_the_sign_in_works(self):
        damaged = self.jar() + ".damaged"
        self.restart_with_jar(b"{not json")
        self.assertIsNone(self.sent_cookie("https://app.brenox.com/echo"))
        self.sign_in_and_wait_for_the_save()
        with open(damaged, "rb") as file:
            self.assertEqual(file.read(), b"{not json")

        # Far larger than any jar the program writes: not read at all, and kept in place of the
        # damaged one before.
        self.program.stop()
        with open(self.jar(), "r+b") as file:
            file.truncate(1 << 30)
        self.program = self.start_program()
        self.assertIsNone(self.sent_cookie("https://app.brenox.com/echo"))
        self.assertEqual(os.path.getsize(damaged), 1 << 30)
        self.sign_in_and_wait_for_the_save()

    def test_leftovers_of_an_interrupted_save_neither_block_saves_nor_stay(self):
        self.program.stop()
        folder = os.path.dirname(self.jar())
        os.makedirs(os.path.join(folder, "cookies.json.tmp"))  # the fixed name of earlier versions
        stale = os.path.join(folder, "cookies.json.aB3dE9.tmp")
        os.symlink(os.path.join(self.desktop.home, "elsewhere"), stale)
        self.program = self.start_program()
        self.assertFalse(os.path.lexists(stale))
        self.sign_in_and_wait_for_the_save()
        self.program.proc.kill()
        self.program.stop()
        second = self.start_program()
        self.assertEqual(self.sent_cookie("https://app.brenox.com/echo", program=second), "session=abc123")


if __name__ == "__main__":
    main()
