"""The shell plug-in opens web, mail and phone addresses in the system's default handler, and nothing
else. The handler here is a test program registered for those schemes in the temporary home's XDG
folders; it records each address it is started with."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from dialogs import invoke  # noqa: E402
from harness import DesktopTest, main, wait_for, wait_for_page  # noqa: E402

SCHEMES = ["http", "https", "mailto", "tel"]


def register_handler(home):
    """Installs a desktop entry that handles the schemes and records its argument in a file."""
    record = os.path.join(home, "opened.txt")
    script = os.path.join(home, "record-address")
    with open(script, "w") as file:
        file.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "test-browser.desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                   f"Exec={script} %u\n"
                   "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in SCHEMES) + "\n")
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as file:
        file.write("[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=test-browser.desktop\n" for s in SCHEMES))
    return record


class OpenAddresses(DesktopTest):
    def setUp(self):
        super().setUp()
        self.record = register_handler(self.desktop.home)
        self.program = self.start()
        wait_for_page(self.program, "/index.html")

    def opened(self, count):
        def lines():
            if not os.path.exists(self.record):
                return None
            with open(self.record) as file:
                found = file.read().splitlines()
            return found if len(found) >= count else None
        return wait_for(lines, 10, what=f"{count} addresses at the handler")

    def test_matching_addresses_reach_the_default_handler(self):
        addresses = ["https://example.com/docs?page=1#top", "http://example.org/", "mailto:support@example.com",
                     "tel:0123456789", "tel:0400 123 456", "mailto:team@example.com?subject=Weekly report",
                     "https://example.com/a b"]
        for address in addresses:
            self.assertEqual(invoke(self.program, "shell", "open", {"path": address}), {"ok": None})
        self.assertEqual(sorted(self.opened(len(addresses))), sorted(addresses))

    def test_other_addresses_are_refused(self):
        for address in ["javascript:alert(1)", "file:///etc/passwd", "ftp://example.com/x", "https://", "https://.x",
                        "HTTPS://example.com", "https://example.com/\nfile:///x", "tel:0400\t123", "mailto:a@b.c\x1b", ""]:
            with self.subTest(address=address):
                self.assertEqual(invoke(self.program, "shell", "open", {"path": address}),
                                 {"error": f'refused to open "{address}"'})
        self.assertEqual(invoke(self.program, "shell", "open", {"path": "https://example.com", "with": "firefox"}),
                         {"error": "opening with a named program is not supported; the system's handler opens it"})
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.record))

    def test_links_to_new_windows_open_in_the_handler_instead_of_navigating(self):
        clicked = self.program.eval("""
            const links = [['https://example.com/clicked', '_blank'], ['mailto:team@example.com', '_blank'],
                           ['tel:0299 999 999', '_blank'], ['javascript:void(0)', '_blank']];
            const prevented = [];
            for (const [href, target] of links) {
              const a = Object.assign(document.createElement('a'), {href, target, textContent: href});
              document.body.appendChild(a);
              const event = new MouseEvent('click', {bubbles: true, cancelable: true, button: 0});
              a.dispatchEvent(event);
              prevented.push(event.defaultPrevented);
            }
            return prevented;""")
        self.assertEqual(clicked, [True, True, True, False])
        self.assertEqual(sorted(self.opened(3)),
                         ["https://example.com/clicked", "mailto:team@example.com", "tel:0299 999 999"])
        self.assertEqual(self.program.eval("return location.href"), "weft://localhost/index.html")


if __name__ == "__main__":
    main()
