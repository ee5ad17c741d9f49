#!/usr/bin/python3
"""The screens and instructions that come with the game fit a caller's
80x24 terminal and the door's pagers, and are what the generators in tools/
produce (so nobody's hand edit is lost at the next regeneration)."""

import os
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("PEWQ_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOLS = os.path.join(SOURCE, "tools")
DATA = os.path.join(SOURCE, "data")
sys.path.insert(0, TOOLS)

import check_data  # noqa: E402

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


# The shipped files pass every check.
for problem in check_data.check_folder(DATA):
    failures.append(problem)

# The checker itself catches the faults that would spoil a caller's screen.
HEAD = b"\x1b[0m\x1b[2J\x1b[1;1H"
BAD = {
    "a line of 81 columns": ("church.ans", HEAD + b"x" * 81 + b"\r\n"),
    "23 line feeds": ("church.ans", HEAD + b"x\r\n" * 23),
    "a sequence the local screen ignores": ("church.ans", HEAD + b"\x1b[?7hx\r\n"),
    "a bare LF": ("church.ans", HEAD + b"x\n"),
    "a control byte": ("church.ans", HEAD + b"\x07x\r\n"),
    "the title drawing over the credits": ("pqintro.ans", HEAD + b"\x1b[19;1Hx\r\n"),
    "an item screen leaving no room for the prompt": ("tie.ans", HEAD + b"x\r\n" * 22),
}
for what, (name, data) in BAD.items():
    expect(check_data.check_screen(name, data), f"the checker misses {what}")
expect(check_data.check_screen("church.ans", HEAD + b"\x1b[1;33;44mx\x1b[0m\r\n") == [],
       "the checker rejects a plain coloured line")
expect(check_data.check_doc(b"x" * 80 + b"\r\n" + b"ok\r\n" * 50), "the checker misses an 80-character doc line")
expect(check_data.check_doc(b"ok\n" * 50), "the checker misses LF-only doc lines")

# The generators reproduce the shipped files byte for byte.
with tempfile.TemporaryDirectory() as scratch:
    for tool in ("make_screens.py", "make_docs.py"):
        subprocess.run([sys.executable, os.path.join(TOOLS, tool), scratch], check=True)
    for name in sorted(os.listdir(scratch)):
        with open(os.path.join(scratch, name), "rb") as made, \
                open(os.path.join(DATA, name), "rb") as shipped:
            expect(made.read() == shipped.read(),
                   f"data/{name} differs from what tools/ generate")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
