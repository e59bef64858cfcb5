"""The HTTP plug-in's cookie jar in the real program: a cookie set by one response goes out with the
next request to its host, stays out of the page's view, and survives a restart of the program."""
import json
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, wait_for  # noqa: E402
from http_tests import HttpTest  # noqa: E402


class CookieJar(HttpTest):
    def sent_cookie(self, url, program=None):
        answer = self.fetch(url, program=program)
        return json.loads(answer["text"])["headers"].get("cookie")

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


if __name__ == "__main__":
    main()
