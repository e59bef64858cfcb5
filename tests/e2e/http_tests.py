"""Common ground of the HTTP plug-in's end-to-end tests: the loopback servers (one set per test
class) and the program started so that it reaches them under the real host names."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import DesktopTest, open_page, wait_for_page  # noqa: E402
from loopback_servers import LoopbackServers  # noqa: E402

# Runs window.__WEFT_HTTP__.fetch in the page and sums up the response, or the error it rejected with.
FETCH = """
try {
  const response = await window.__WEFT_HTTP__.fetch(%s, %s);
  return {status: response.status, statusText: response.statusText, url: response.url,
          redirected: response.redirected, headers: Object.fromEntries(response.headers),
          text: await response.text()};
} catch (e) { return {error: e.name + ': ' + e.message}; }
"""


class LoopbackTest(DesktopTest):
    """The loopback servers, one set per test class; start the program with servers.program_env()."""

    @classmethod
    def setUpClass(cls):
        cls.servers = LoopbackServers()

    @classmethod
    def tearDownClass(cls):
        cls.servers.close()


class HttpTest(LoopbackTest):
    def start_program(self):
        program = self.start(**self.servers.program_env())
        wait_for_page(program, "/index.html")
        open_page(program, "/test/blank.html")
        return program

    def setUp(self):
        super().setUp()
        self.program = self.start_program()

    def fetch(self, url, init_js="{}", program=None):
        """`init_js` is JavaScript text (so that it may build bodies and signals)."""
        return (program or self.program).eval(FETCH % (json.dumps(url), init_js))
