"""Kills the real program with SIGKILL while it saves its cookie jar, round after round, and checks
that the jar comes through whole: after each kill "cookies.json" holds the jar as it was before the
round (complete-old) or as one of the saves of the round wrote it (complete-new), never anything
else (damaged); temporaries that a cut-short save left (stray) are gone after the next start.

    flock /work/port443.lock python3 tests/e2e/kill_loop_cookies.py --rounds 100

Each round starts the program in the same home, lets its page set a cookie over and over (every
response changes the jar and so leads to a save of a jar of about half a megabyte) and kills the
program after a random time. The summary line gives the counts; the exit status is 1 when a jar
was damaged, a seeded cookie was lost or a stray temporary stayed.
"""
import argparse
import json
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Desktop, open_page, wait_for_page  # noqa: E402
from loopback_servers import LoopbackServers  # noqa: E402

SEEDED = 150  # big cookies written before the first round, so that every save takes a while
SEED_VALUE = "s" * 3000
LOOP = """
window.__kill_loop = true;
(async () => {
  for (let k = 0; window.__kill_loop; ++k)
    await (await window.__WEFT_HTTP__.fetch('https://app.brenox.com/set-cookie?name=gen&value=%d-' + k)).text();
})();
return true;
"""


def seed_jar(path):
    def cookie(name, value, domain):
        return {"name": name, "value": value, "domain": domain, "path": "/", "expires": 4102444800,
                "secure": True, "http_only": True, "same_site": "lax"}
    # Of another host, so that they are not sent with the page's requests.
    cookies = [cookie(f"seed{i}", SEED_VALUE, "seed.brenox.com") for i in range(SEEDED)]
    cookies.append(cookie("gen", "start", "app.brenox.com"))
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path, "w") as file:
        json.dump({"version": 1, "cookies": cookies}, file)


def generation(path):
    """The "gen" cookie of a whole jar, or None when the jar is damaged or lost a seeded cookie."""
    try:
        with open(path) as file:
            cookies = json.load(file)["cookies"]
    except (OSError, ValueError, KeyError, TypeError):
        return None
    values = {entry.get("name"): entry.get("value") for entry in cookies}
    if any(values.get(f"seed{i}") != SEED_VALUE for i in range(SEEDED)):
        return None
    return values.get("gen")


def strays(folder):
    """Temporaries of the jar's saves."""
    return [name for name in os.listdir(folder) if name.startswith("cookies.json.") and name.endswith(".tmp")]


def start(desktop, servers):
    program = desktop.start(**servers.program_env())
    wait_for_page(program, "/index.html")
    open_page(program, "/test/blank.html")
    return program


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    chance = random.Random(args.seed)
    counts = {"complete-old": 0, "complete-new": 0, "damaged": 0, "stray": 0, "stray after restart": 0}
    desktop, servers = Desktop(), LoopbackServers()
    try:
        jar = os.path.join(desktop.home, ".local", "share", "com.brenox.app", "cookies.json")
        folder = os.path.dirname(jar)
        seed_jar(jar)
        before = generation(jar)
        for round_number in range(args.rounds):
            program = start(desktop, servers)
            left = strays(folder)
            if left:
                counts["stray after restart"] += 1
                print(f"round {round_number}: left after the start: {left}", file=sys.stderr)
            program.eval(LOOP % round_number)
            time.sleep(chance.uniform(0.3, 2.5))
            program.proc.kill()
            program.stop()
            after = generation(jar)
            if after is None:
                counts["damaged"] += 1
                print(f"round {round_number}: damaged jar", file=sys.stderr)
            elif after == before:
                counts["complete-old"] += 1
            elif after.startswith(f"{round_number}-"):
                counts["complete-new"] += 1
            else:
                counts["damaged"] += 1
                print(f"round {round_number}: jar of neither state ({after!r})", file=sys.stderr)
            counts["stray"] += bool(strays(folder))
            before = after
        # A start after the last kill removes what it left.
        program = start(desktop, servers)
        counts["stray after restart"] += bool(strays(folder))
        program.stop()
    finally:
        servers.close()
        desktop.close()
    print(f"rounds: {args.rounds} (seed {args.seed}), " + ", ".join(f"{k}: {v}" for k, v in counts.items()))
    return 1 if counts["damaged"] or counts["stray after restart"] else 0


if __name__ == "__main__":
    sys.exit(main())
