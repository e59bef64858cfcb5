"""Compares what a program prints with a checked-in golden file, and shows the difference.

    python3 tests/golden/compare.py <program> <golden file>

tests/golden/grants.json is what print_grants prints: the configuration record, the permission
catalogues and the command set the program enforces. A change to any shows in review as a change of
that file. After a change
that is meant, write the file again from the test build and commit it with the change:

    out/test/context/print_grants > tests/golden/grants.json
"""
import difflib
import subprocess
import sys


def main(program, golden):
    printed = subprocess.run([program], capture_output=True, text=True, check=True).stdout
    with open(golden) as file:
        expected = file.read()
    if printed == expected:
        return 0
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), printed.splitlines(True),
                                               golden, f"{program} (now)"))
    print(f"\n{program} prints something else than {golden}; if the change is meant, run\n"
          f"  {program} > {golden}\nand commit the file with the change.")
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
