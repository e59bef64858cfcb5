#!/usr/bin/env python3
"""Differential test of the HTTP plug-in's URL pattern matcher against the urlpattern-polyfill package.

Generates a few thousand (pattern, address) pairs deterministically -- the program's two address patterns,
mutations of them (case, ports, dots, user info, wildcards in every component, named groups, regexp groups,
modifiers) and realistic addresses mutated the same way (encodings, IDNA hosts, look-alike hosts, dot
segments, white space) -- runs both implementations over them and compares the verdicts: whether the pattern
parses, whether the address matches, and the value of every group.

A disagreement fails the test unless it is one of the known divergences listed in `known_divergence`; those
are counted and reported. Where we admit an address that the polyfill refuses, the accepted divergences are the
polyfill's own faults in re-reading the parsed address (a path starting with "//", addresses of non-special
schemes, the latter never for the program's own patterns); neither touches the host that the program's https
patterns check.

Usage: differential.py --verdicts PATH/url_pattern_verdicts --node-dir DIR   (after `npm ci` in DIR)
"""
import argparse
import json
import os
import random
import subprocess
import sys

APP_HOST = "app.brenox.com"
PRODUCT_DOMAIN = "brenox.com"
REAL_PATTERNS = [f"https://{APP_HOST}/**", f"https://*.{PRODUCT_DOMAIN}/**"]

# ---- patterns ----

PATTERN_PROTOCOLS = ["https", "http", "HTTPS", "http{s}?", "(https|wss)", "*", "http*", "wss", "ftp", "foo"]
PATTERN_USERINFO = ["", "", "", "user@", "user:*@", "*@", ":name@", "*:*@"]
PATTERN_HOSTS = [
    APP_HOST, f"*.{PRODUCT_DOMAIN}", PRODUCT_DOMAIN, f":sub.{PRODUCT_DOMAIN}", f"{{:sub.}}?{PRODUCT_DOMAIN}",
    f"{{:sub.}}+{PRODUCT_DOMAIN}", f"*.*.{PRODUCT_DOMAIN}", f"(app|api).{PRODUCT_DOMAIN}",
    f":sub([a-z]+).{PRODUCT_DOMAIN}", "APP.Brenox.COM", f"{APP_HOST}.", "*", "bücher.brenox.com", "*.BÜCHER.de",
    "127.0.0.1", "0x7f.0.0.1", "[\\:\\:1]", f"{APP_HOST}:*", f"*.{PRODUCT_DOMAIN}:8443", f"{APP_HOST}:443",
    f"{APP_HOST}:80", f"app-*.{PRODUCT_DOMAIN}", "xn--bcher-kva.brenox.com", f"*{PRODUCT_DOMAIN}",
    f"{{*.}}?{PRODUCT_DOMAIN}", f":a.:b.{PRODUCT_DOMAIN}", "ａｐｐ.brenox.com",
]
PATTERN_PATHS = [
    "/**", "/**", "/*", "", "/", "/api/*", "/api/:version/*", "/:a/:b?", "/(\\d+)", "/{api/}?:x+", "/api/**",
    "/:p*", "/:p+", "/caf%C3%A9/*", "/café/*", "/a b/*", "/%7e*", "/a/../b/*", "/./x", "/a\\+b",
    "/items/:id(\\d+)", "/:x([a-z]+)?", "/**/:file.json", "/{:lang(en|fr)/}?docs/*", "/*.js", "/x/:y*/z",
    "/:a-:b", "/(a|b)+/*", "/{x}?y", "/\\(", "/:ñame",
    # Group names with characters newer than Unicode 15.0 (Debian 12's ICU): U+0C5C and U+088F start a
    # name, U+1AD0 continues one.
    "/:\u0c5c", "/:a\u088f", "/:a\u1ad0",
]
PATTERN_TAILS = ["", "", "", "?*", "#*", "?q=:v", "?*#*", "#frag", "?", "#", "?a=1&b=:b", "?:q(\\d+)", "#:h*"]
SPECIAL_PATTERNS = [
    f"{APP_HOST}/**",  # no scheme: refused without a base URL
    f"https:{APP_HOST}/**",
    "data:*", "foo:*", "foo://:host/*", "mailto\\:x", "*://*", "https://*:*",
    f"https://{APP_HOST}/:",  # name without a name
    "https://(.brenox.com/", f"https://{APP_HOST}/(?=x)", f"https://{APP_HOST}/{{a",
    f"https://{APP_HOST}/:a/:a", f"https://{APP_HOST}/(a(b))", f"https://{APP_HOST}/([)", f"https://{APP_HOST}/(\\1)",
    f"https://{APP_HOST}/**?", f"https://{APP_HOST}/*?**", f"https://{APP_HOST}:99999/*", f"https://{APP_HOST}:8a/*",
    f"https://{APP_HOST}/(x{{2,3}})", f"https://{APP_HOST}/(\\w+)\\.(\\w+)", f"https://{APP_HOST}/([^/]+?)",
    f"https://{APP_HOST}/(.*)", f"https://*.{PRODUCT_DOMAIN}/**#**", "https://1.2.3.256/**", f"https://{APP_HOST}/x\\",
    f"https://~\u00e9.{PRODUCT_DOMAIN}/**", f"https://-\u00e9.{PRODUCT_DOMAIN}/**",
]

# ---- addresses ----

SCHEMES = ["https://", "https://", "https://", "http://", "HTTPS://", "wss://", "ftp://", "foo://", "https:",
           "https:/", "https:\\\\"]
USERINFO = ["", "", "", "", "user@", "user:pass@", f"{APP_HOST}@", "u%40x:p@", ":@"]
HOSTS = [
    APP_HOST, APP_HOST, "x.brenox.com", "a.b.brenox.com", PRODUCT_DOMAIN, "brenox.com.evil.test", "evil.test",
    f"{APP_HOST}.evil.test", "appbrenox.com", "xbrenox.com", "127.0.0.1", "[::1]", "[0:0::1]", "bücher.brenox.com",
    "xn--bcher-kva.brenox.com", "APP.BRENOX.COM", f"{APP_HOST}.", "app%2Ebrenox.com", "\u0430pp.brenox.com",
    "ａｐｐ.brenox.com", "app。brenox。com", "api.brenox.com", "app-x.brenox.com", ".brenox.com", "0x7f.1",
    "2130706433", "a..brenox.com", "straße.brenox.com", "shop.bücher.de", "xn--zz.brenox.com", "☕.brenox.com",
]
PORTS = ["", "", "", ":443", ":0443", ":8443", ":", ":80", ":99999"]
PATHS = ["/", "", "/api/v1/items", "/a/../b", "/%2e%2e/x", "/café", "/caf%C3%A9", "/a b", "/a%20b", "/x/./y",
         "/123", "/api/42/rest", "\\x\\y", "/a+b", "/:x", "//double", "/docs/intro", "/en/docs/a", "/x/y/z",
         "/app.js", "/data/file.json", "/a-b", "/~user", "/(", "/items/7", "/ñ"]
QUERIES = ["", "", "", "?", "?q=1", "?a b", "?'quote", "?a=1&b=2", "?42", "?#"]
FRAGMENTS = ["", "", "", "#", "#frag", "#a b", "#x`y"]


def random_address(rng):
    address = (rng.choice(SCHEMES) + rng.choice(USERINFO) + rng.choice(HOSTS) + rng.choice(PORTS) +
               rng.choice(PATHS) + rng.choice(QUERIES) + rng.choice(FRAGMENTS))
    roll = rng.random()
    if roll < 0.03:
        address = "  " + address + " \n"
    elif roll < 0.05:
        address = address[:3] + "\t" + address[3:]
    return address


def random_pattern_pieces(rng):
    return (rng.choice(PATTERN_PROTOCOLS), rng.choice(PATTERN_USERINFO), rng.choice(PATTERN_HOSTS),
            rng.choice(PATTERN_PATHS), rng.choice(PATTERN_TAILS))


NEAR_SCHEMES = {"https": ["https://"], "HTTPS": ["https://"], "http": ["http://"], "http{s}?": ["http://", "https://"],
                "(https|wss)": ["https://", "wss://"], "*": ["https://", "foo://"], "http*": ["http://", "https://"],
                "wss": ["wss://"], "ftp": ["ftp://"], "foo": ["foo://"]}
NEAR_TAILS = {"?q=:v": ["?q=abc", "?q=", "?q=a/b"], "#frag": ["#frag", "#frag2"], "?a=1&b=:b": ["?a=1&b=2"],
              "?:q(\\d+)": ["?42", "?4x"], "#:h*": ["#x", "#"], "?*#*": ["?a#b"]}

NEAR_PATHS = {
    "/api/*": ["/api/v1/items", "/api/"], "/api/:version/*": ["/api/v1/items", "/api/v1"],
    "/:a/:b?": ["/x", "/x/y", "/x/y/z"], "/(\\d+)": ["/123", "/12a"], "/{api/}?:x+": ["/api/a/b", "/a"],
    "/api/**": ["/api", "/api/x"], "/:p*": ["/", "/a/b"], "/:p+": ["/a/b", "/"],
    "/caf%C3%A9/*": ["/café/x", "/caf%C3%A9/y", "/caf%c3%a9/z"], "/café/*": ["/café/x", "/caf%C3%A9/y"],
    "/a b/*": ["/a b/x", "/a%20b/x"], "/%7e*": ["/%7euser", "/~user"], "/a/../b/*": ["/b/x", "/a/../b/y"],
    "/./x": ["/x", "/./x"], "/a\\+b": ["/a+b"], "/items/:id(\\d+)": ["/items/7", "/items/x"],
    "/:x([a-z]+)?": ["/abc", "/", "/ab1"], "/**/:file.json": ["/data/file.json", "/a/b/c.json"],
    "/{:lang(en|fr)/}?docs/*": ["/en/docs/a", "/docs/intro", "/de/docs/x"], "/*.js": ["/app.js", "/a/b.js"],
    "/x/:y*/z": ["/x/z", "/x/a/b/z"], "/:a-:b": ["/a-b", "/a-b-c"], "/(a|b)+/*": ["/ab/x", "/aba/"],
    "/{x}?y": ["/xy", "/y"], "/\\(": ["/("], "/:ñame": ["/x"],
}


def near_address(rng, pieces):
    """An address built to come close to the pattern, so that a good share of the pairs match."""
    protocol, userinfo, host, path, tail = pieces
    address = rng.choice(NEAR_SCHEMES[protocol])
    address += rng.choice(["user@", "user:pass@"]) if "user" in userinfo or "name" in userinfo else rng.choice(USERINFO)
    if "brenox" in host.lower() or "ａｐｐ" in host:
        address += rng.choice([h for h in HOSTS if "brenox" in h.lower() or "。" in h])
    elif "bücher" in host.lower():
        address += rng.choice(["shop.bücher.de", "x.BÜCHER.de", "xn--bcher-kva.de"])
    elif host[0].isdigit() or host.startswith("["):
        address += rng.choice(["127.0.0.1", "[::1]", "0x7f.1"])
    else:
        address += rng.choice(HOSTS)
    address += ":8443" if "8443" in host else rng.choice(["", "", ":443", ":8080"] if ":*" in host else ["", ":443"])
    address += rng.choice(NEAR_PATHS.get(path, PATHS))
    address += rng.choice(NEAR_TAILS.get(tail, QUERIES + FRAGMENTS))
    return address


def generate_cases():
    rng = random.Random(20260601)
    addresses = sorted({random_address(rng) for _ in range(700)})
    cases = [(pattern, address) for pattern in REAL_PATTERNS for address in addresses]
    for pattern in SPECIAL_PATTERNS:
        cases += [(pattern, rng.choice(addresses)) for _ in range(12)]
    for pieces in sorted({random_pattern_pieces(rng) for _ in range(110)}):
        pattern = pieces[0] + "://" + "".join(pieces[1:])
        cases += [(pattern, rng.choice(addresses)) for _ in range(8)]
        cases += [(pattern, near_address(rng, pieces)) for _ in range(16)]
    return cases


def run(command, cases, cwd=None):
    stdin = "".join(json.dumps({"pattern": p, "url": u}, ensure_ascii=False) + "\n" for p, u in cases)
    completed = subprocess.run(command, input=stdin, capture_output=True, text=True, cwd=cwd, check=False)
    if completed.returncode != 0:
        sys.exit(f"{command[0]} failed ({completed.returncode}):\n{completed.stderr}")
    verdicts = [json.loads(line) for line in completed.stdout.splitlines()]
    if len(verdicts) != len(cases):
        sys.exit(f"{command[0]} answered {len(verdicts)} of {len(cases)} cases")
    return verdicts


def raw_query_and_fragment(address):
    """The query and fragment of an address as written (None when absent)."""
    rest, _, fragment = address.partition("#")
    query = rest.partition("?")[2] if "?" in rest else None
    return query, fragment if "#" in address else None


def known_divergence(pattern, address, ours, theirs):
    """Names the known, accepted divergence that explains a disagreement, or returns None."""
    # libidn2 applies IDNA2008 rules on top of UTS 46 (no symbols, no hyphens at label ends or in positions
    # 3-4, stricter Punycode): such addresses fail to parse and such host patterns are refused, which only
    # ever refuses more.
    if not ours["url_ok"] and theirs["url_ok"] and "xn--" in (theirs.get("url_hostname") or "") and \
            not ours["match"]:
        return "international host refused by IDNA2008 rules"
    if not ours["pattern_ok"] and theirs["pattern_ok"] and "international domain name" in ours["error"] and \
            "xn--" in (theirs.get("hostname_pattern") or ""):
        return "international host refused by IDNA2008 rules"
    if not ours["pattern_ok"] and theirs["pattern_ok"]:
        # The polyfill's tokenizer reads past a backslash at the very end and escapes "undefined".
        if pattern.endswith("\\") and "malformed name, group or escape" in ours["error"]:
            return "pattern ending in a lone backslash"
        # The polyfill sets the hostname on a dummy "https://example.com" address and keeps the dummy host
        # when the URL parser refuses the text; the standard refuses the pattern.
        if ours["error"].startswith("URL pattern has an invalid hostname") and \
                "example.com" in (theirs.get("hostname_pattern") or ""):
            return "hostname text the URL parser refuses (polyfill keeps its dummy host)"
        # JavaScript's engine knows these; this matcher refuses the pattern rather than match differently.
        if "not supported" in ours["error"]:
            return "regexp feature refused (back-reference, look-around, named group, \\p{})"
        return None
    if not (ours["pattern_ok"] and theirs["pattern_ok"]):
        return None
    # The polyfill re-canonicalises the parsed address's components through the setters of an https
    # address, which drop a leading "?" of the query and "#" of the fragment, re-read a path that starts
    # with "//" as a host, and treat the opaque host and the query of a non-special scheme as an https
    # address's (lower-casing, IPv4 forms, "'" encoded). The standard matches the components as the URL
    # parser gives them.
    query, fragment = raw_query_and_fragment(address)
    if (query or "").startswith("?") or (fragment or "").startswith("#"):
        if ours["match"] == theirs["match"] or theirs["match"]:
            return "leading '?' of the query or '#' of the fragment (polyfill drops it)"
    if (ours.get("url_pathname") or "").startswith("//"):
        return "path starting with '//' (polyfill reads it as a host)"
    special = address.strip().lower().startswith(("http", "ws", "ftp", "file"))
    if not special and theirs["url_ok"] and pattern not in REAL_PATTERNS:
        return "address of a non-special scheme (polyfill re-reads its components as if https)"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--verdicts", required=True, help="the url_pattern_verdicts program")
    parser.add_argument("--node-dir", required=True, help="folder with verdicts.mjs and node_modules")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.node_dir, "node_modules", "urlpattern-polyfill")):
        sys.exit(f"urlpattern-polyfill is not installed: run `npm ci` in {args.node_dir}")

    cases = generate_cases()
    ours = run([args.verdicts], cases)
    theirs = run(["node", "verdicts.mjs"], cases, cwd=args.node_dir)

    failures = []
    known = {}
    matched = 0
    for (pattern, address), mine, reference in zip(cases, ours, theirs):
        matched += bool(reference["match"] is True)
        same = all(mine[key] == reference[key] for key in ("pattern_ok", "url_ok", "match", "groups"))
        if same:
            continue
        reason = known_divergence(pattern, address, mine, reference)
        if reason:
            known[reason] = known.get(reason, 0) + 1
            continue
        failures.append((pattern, address, mine, reference))

    for pattern, address, mine, reference in failures[:40]:
        print(f"MISMATCH pattern={pattern!r} address={address!r}\n  ours:     {json.dumps(mine, ensure_ascii=False)}"
              f"\n  polyfill: {json.dumps(reference, ensure_ascii=False)}")
    print(f"{len(cases)} pairs compared ({len({p for p, _ in cases})} patterns, {matched} matching in the polyfill)")
    for reason, count in sorted(known.items()):
        print(f"  known divergence, {reason}: {count}")
    print(f"{len(cases) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
