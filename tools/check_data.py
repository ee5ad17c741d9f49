#!/usr/bin/python3
"""Checks the files that come with the game, as a caller's terminal would
meet them.

Screen files: raw code page 437 with ANSI X3.64 sequences the door's local
screen understands; every character lands within 80 columns and 24 rows; at
most 22 line feeds, so the door never stops a screen with its
"Continue,Stop,Non-stop ?" question; CR LF line ends. The title screen
leaves rows 19 and below to the credits the door writes over it; a bought
item's screen leaves two rows for the door's own "Press any key" line.

Instruction files: CR LF line ends, at most 79 characters a line, no
control characters.

Usage: check_data.py [data folder]   (exit status 1 when anything fails)
"""

import os
import sys

SCREENS = ["pqintro.ans", "service.ans", "church.ans",
           "certify.ans", "bible.ans", "onion.ans", "brsuit.ans", "blsuit.ans",
           "tie.ans", "wig.ans", "teeth.ans", "cross.ans", "caddy.ans"]
ITEM_SCREENS = SCREENS[3:]
DOCS = ["cplayer.doc", "Player.doc"]

MAX_LINE_FEEDS = 22
COLS, ROWS = 80, 24
# Sequences the door's local screen renders (cursor, erase, save/restore,
# colours, clear screen).
FINALS = set("mHfJKABCDsu")
SGR_PARAMS = {0, 1, 5, 7} | set(range(30, 38)) | set(range(40, 48))


class Screen:
    """What a file does to an 80x24 terminal: where it prints, how far the
    cursor goes, and which bytes or sequences are out of place."""

    def __init__(self, data):
        self.problems = []
        self.line_feeds = 0
        self.printed_rows = set()
        self.row, self.col = 1, 1
        self.text = {}
        self._run(data)

    def _fault(self, offset, what):
        self.problems.append(f"byte {offset}: {what}")

    def _run(self, data):
        i, n = 0, len(data)
        saved = (1, 1)
        while i < n:
            b = data[i]
            if b == 0x1B:
                j = i + 1
                if j >= n or data[j] != ord("["):
                    self._fault(i, "ESC not followed by '['")
                    i += 1
                    continue
                j += 1
                while j < n and (chr(data[j]).isdigit() or data[j] == ord(";")):
                    j += 1
                if j >= n:
                    self._fault(i, "unterminated escape sequence")
                    break
                final = chr(data[j])
                raw = data[i + 2:j].decode("ascii")
                if final not in FINALS:
                    self._fault(i, f"unsupported sequence ESC[{raw}{final}")
                params = [int(p) if p else 0 for p in raw.split(";")] if raw else []
                if final == "m":
                    bad = [p for p in params if p not in SGR_PARAMS]
                    if bad:
                        self._fault(i, f"unknown colour parameter {bad}")
                elif final in "Hf":
                    self.row = params[0] if params and params[0] else 1
                    self.col = params[1] if len(params) > 1 and params[1] else 1
                elif final in "ABCD":
                    k = params[0] if params and params[0] else 1
                    if final == "A":
                        self.row = max(1, self.row - k)
                    elif final == "B":
                        self.row += k
                    elif final == "C":
                        self.col += k
                    else:
                        self.col = max(1, self.col - k)
                elif final == "s":
                    saved = (self.row, self.col)
                elif final == "u":
                    self.row, self.col = saved
                elif final == "J" and params != [2]:
                    self._fault(i, "only ESC[2J clears the screen everywhere")
                i = j + 1
                continue
            if b == 0x0D:
                if i + 1 >= n or data[i + 1] != 0x0A:
                    self._fault(i, "CR without LF")
                self.col = 1
            elif b == 0x0A:
                if i == 0 or data[i - 1] != 0x0D:
                    self._fault(i, "LF without CR")
                self.line_feeds += 1
                self.row += 1
            elif b < 0x20 or b == 0x7F:
                self._fault(i, f"control byte {b:#04x}")
            else:
                if self.col > COLS:
                    self._fault(i, f"character beyond column {COLS} on row {self.row}")
                if self.row > ROWS:
                    self._fault(i, f"character below row {ROWS}")
                if b != 0x20:
                    self.printed_rows.add(self.row)
                self.text[(self.row, self.col)] = bytes([b]).decode("cp437")
                self.col += 1
            i += 1
        if self.line_feeds > MAX_LINE_FEEDS:
            self.problems.append(
                f"{self.line_feeds} line feeds: the door would ask to continue")
        if self.row > ROWS:
            self.problems.append(f"the screen scrolls: the cursor ends on row {self.row}")

    def as_text(self):
        lines = []
        for r in range(1, ROWS + 1):
            line = "".join(self.text.get((r, c), " ") for c in range(1, COLS + 1))
            lines.append(line.rstrip())
        return "\n".join(lines)


def check_screen(name, data):
    screen = Screen(data)
    problems = list(screen.problems)
    if not data.startswith(b"\x1b[0m\x1b[2J"):
        problems.append("does not start by resetting colours and clearing the screen")
    if name == "pqintro.ans":
        low = sorted(r for r in screen.printed_rows if r >= 19)
        if low:
            problems.append(f"draws on rows {low}, where the door writes its credits")
    if name in ITEM_SCREENS and screen.row > ROWS - 2:
        problems.append(f"ends on row {screen.row}: no room for the door's key prompt")
    if not screen.printed_rows:
        problems.append("shows nothing")
    return problems


def check_doc(data):
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("the last line has no CR LF")
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if b"\r" in line or b"\n" in line:
            problems.append(f"line {number}: a bare CR or LF")
        if len(line) > 79:
            problems.append(f"line {number}: {len(line)} characters")
        if any(b < 0x20 or b == 0x7F for b in line.replace(b"\r", b"").replace(b"\n", b"")):
            problems.append(f"line {number}: a control character")
    if len(lines) < 40:
        problems.append(f"only {len(lines)} lines: too little to teach the game")
    return problems


def check_folder(folder):
    failures = []
    for name in SCREENS:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            failures.append(f"{name}: missing")
            continue
        with open(path, "rb") as f:
            failures += [f"{name}: {p}" for p in check_screen(name, f.read())]
    for name in DOCS:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            failures.append(f"{name}: missing")
            continue
        with open(path, "rb") as f:
            failures += [f"{name}: {p}" for p in check_doc(f.read())]
    return failures


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    failures = check_folder(folder)
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(SCREENS)} screens and {len(DOCS)} instruction files are fine")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
