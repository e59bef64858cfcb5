"""Counting for kill -9 loops: a loop runs rounds that each kill the program with SIGKILL in the middle
of writing a file and then look at what is on disk. Each round ends in one of three outcomes:

- complete-old: the file is whole and is what it was before the round's writes began;
- complete-new: the file is whole and is one of the round's writes;
- damaged: anything else (cut short, empty, not parseable, missing).

Besides, "stray" counts the temporaries that a killed write left behind and that the program's next
start did not remove. A sound program has no damaged round and no stray temporary.

A loop script calls run(): `python3 kill_loop_xxx.py [--rounds N] [--seed S]`.
"""
import argparse
import collections
import random
import sys

OUTCOMES = ("complete-old", "complete-new", "damaged")


class Tally:
    def __init__(self):
        self.counts = collections.Counter({name: 0 for name in OUTCOMES + ("stray",)})

    def add(self, outcome, count=1):
        if outcome not in self.counts:
            raise ValueError(f"no such outcome: {outcome}")
        self.counts[outcome] += count

    def sound(self):
        return self.counts["damaged"] == 0 and self.counts["stray"] == 0

    def report(self, what, rounds):
        figures = ", ".join(f"{name} {self.counts[name]}" for name in OUTCOMES + ("stray",))
        return f"kill -9 loop, {what}, {rounds} rounds: {figures}"


def run(what, one_round, finish=None, default_rounds=5):
    """Runs one_round(tally, rng, number) for each round and finish(tally) once after the last; prints
    the figures and exits with status 0 when the program was sound, 1 when not."""
    parser = argparse.ArgumentParser(description=f"kill -9 loop: {what}")
    parser.add_argument("--rounds", type=int, default=default_rounds)
    parser.add_argument("--seed", type=int, default=None)
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    tally = Tally()
    for number in range(options.rounds):
        one_round(tally, rng, number)
    if finish:
        finish(tally)
    print(tally.report(what, options.rounds) + f" (seed {seed})", flush=True)
    sys.exit(0 if tally.sound() else 1)
