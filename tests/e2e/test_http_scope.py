"""The HTTP plug-in's address check in the real program: the application host and every subdomain of
the product domain over https are reached; every other address, look-alikes and redirects out of
the scope included, is refused without a connection being made."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main  # noqa: E402
from http_tests import HttpTest  # noqa: E402


class AddressScope(HttpTest):
    def test_admitted_addresses_are_answered(self):
        cases = [
            ("https://app.brenox.com/hello", "app.brenox.com"),
            ("https://files.brenox.com/hello", "files.brenox.com"),
            ("https://APP.Brenox.COM/hello", "app.brenox.com"),  # URL parsing lower-cases the host
            ("https://app.brenox.com:443/hello", "app.brenox.com"),  # the default port is no port
        ]
        for url, host in cases:
            with self.subTest(url=url):
                answer = self.fetch(url)
                self.assertEqual((answer.get("status"), answer.get("text")), (200, f"hello from {host}"), answer)
                self.assertEqual(answer["url"], f"https://{host}/hello")

    def test_refused_addresses_are_never_contacted(self):
        refused = [
            "http://app.brenox.com/hello",         # not https
            "https://evil.test/hello",             # another host
            "https://brenox.com/hello",            # the bare product domain
            "https://app.brenox.com:8443/hello",   # another port
            "https://files.brenox.com:8443/hello",
            "https://brenox.com.evil.test/hello",  # the product domain as part of another host
            "https://app.brenox.com@evil.test/hello",  # user info before another host
            "https://app.brenox.com./hello",       # a trailing dot is kept, so the host differs
            "https://files.brenox.com./hello",
        ]
        before = self.servers.traffic.total()
        for url in refused:
            with self.subTest(url=url):
                answer = self.fetch(url)
                self.assertRegex(answer.get("error", ""), r"^TypeError: address not allowed: ", answer)
        # User info before the application host matches the patterns, but credentials never go out
        # in an address.
        answer = self.fetch("https://user:secret@app.brenox.com/hello")
        self.assertEqual(answer.get("error"), "TypeError: invalid address (user name or password in the address): "
                                              "https://user:secret@app.brenox.com/hello")
        self.assertEqual(self.servers.traffic.total(), before)

    def test_refusal_names_the_address_on_the_wire(self):
        answer = self.program.eval("""
            try { await window.__WEFT_IPC__.invoke('http', 'fetch', {clientConfig: {method: 'GET',
                    url: 'https://evil.test/x?y', headers: [], data: null}}); return 'sent'; }
            catch (e) { return e.message; }""")
        self.assertEqual(answer, "address not allowed: https://evil.test/x?y")

    def test_each_redirect_target_is_checked(self):
        followed = self.fetch("https://app.brenox.com/redirect?to=https://files.brenox.com/hello")
        self.assertEqual((followed.get("text"), followed.get("url"), followed.get("redirected")),
                         ("hello from files.brenox.com", "https://files.brenox.com/hello", True), followed)

        for target in ["https://evil.test/hello", "http://app.brenox.com/hello", "https://brenox.com/hello",
                       "https://app.brenox.com:8443/hello"]:
            with self.subTest(target=target):
                seen = len(self.servers.traffic.requests)
                answer = self.fetch("https://app.brenox.com/redirect?to=" + target)
                self.assertEqual(answer.get("error"), f"TypeError: address not allowed: {target}", answer)
                hosts = [(r["host"], r["port"]) for r in self.servers.traffic.requests[seen:]]
                self.assertEqual(hosts, [("app.brenox.com", 443)])
        self.assertEqual(self.servers.traffic.connections.get(80, 0) + self.servers.traffic.connections.get(8443, 0), 0)

    def test_redirect_modes(self):
        url = "https://app.brenox.com/redirect?to=/hello"
        manual = self.fetch(url, "{redirect: 'manual'}")
        self.assertEqual((manual.get("status"), manual["headers"].get("location")), (302, "/hello"), manual)
        self.assertRegex(self.fetch(url, "{redirect: 'error'}").get("error", ""), r"^TypeError: redirect from ")
        chain = "https://app.brenox.com/redirect?to=/redirect%3Fto%3D/hello"  # two redirects
        self.assertRegex(self.fetch(chain, "{maxRedirections: 1}").get("error", ""), r"too many redirects")
        self.assertEqual(self.fetch(chain, "{maxRedirections: 2}").get("text"), "hello from app.brenox.com")


if __name__ == "__main__":
    main()
