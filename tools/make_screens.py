#!/usr/bin/python3
"""Draws the game's ANSI screens and writes them into data/.

Run it after changing a picture: tools/make_screens.py [output folder]
Each screen is built on a Canvas (tools/ansi_canvas.py) and written as code
page 437 bytes with CR LF line ends.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from ansi_canvas import (Canvas, BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN,
                         GREY, DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA,
                         YELLOW, WHITE)

# ---------------------------------------------------------------- lettering

FONT = {
    "P": ["██████▄",
          "██   ██",
          "██████▀",
          "██     ",
          "██     "],
    "E": ["███████",
          "██     ",
          "█████  ",
          "██     ",
          "███████"],
    "W": ["██   ██",
          "██   ██",
          "██ ▄ ██",
          "███████",
          "▀██ ██▀"],
    "Q": ["▄█████▄ ",
          "██   ██ ",
          "██   ██ ",
          "██ ▀███ ",
          "▀█████▀▄"],
    "U": ["██   ██",
          "██   ██",
          "██   ██",
          "██   ██",
          "▀█████▀"],
    "S": ["▄██████",
          "██     ",
          "▀█████▄",
          "     ██",
          "██████▀"],
    "T": ["███████",
          "  ███  ",
          "  ███  ",
          "  ███  ",
          "  ███  "],
}


def big_word(word, gap=1):
    rows = ["" for _ in range(5)]
    for i, letter in enumerate(word):
        glyph = FONT[letter]
        width = max(len(g) for g in glyph)
        for y in range(5):
            rows[y] += glyph[y].ljust(width) + (" " * gap if i < len(word) - 1 else "")
    return rows


def draw_big(cv, r, c, word, colours, shadow=DGREY, gap=1):
    """Block letters with a shade one cell down and right; colours gives
    the foreground of each of the five rows."""
    rows = big_word(word, gap)
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch != " ":
                below = rows[y + 1][x + 1] if y + 1 < 5 and x + 1 < len(rows[y + 1]) else " "
                if below == " ":
                    cv.cell(r + y + 1, c + x + 1, "░", shadow, BLACK)
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch != " ":
                cv.cell(r + y, c + x, ch, colours[y], BLACK)
    return len(rows[0])


# ---------------------------------------------------------------- title

CHAPEL = """
   ┼
  ▄█▄
 ▐███▌
▄█████▄
█▄█▀█▄█
███ ███
"""
CHAPEL_FG = """
   e
  777
 77777
7777777
7e666e7
7776777
"""
BILLBOARD = """
╔═════════════════════╗
║ JESUS SAVES.        ║
║ WE TAKE ALL CARDS!! ║
╚═══╤═════════════╤═══╝
    │             │
"""
BILLBOARD_FG = """
bbbbbbbbbbbbbbbbbbbbbbb
b eeeeeeeeeee         b
b eeeeeeeeeeeeeeeeeee b
bbbbbbbbbbbbbbbbbbbbbbb
    8             8
"""
TOWER = """
  ((  °  ))
 ((   █   ))
      █
     ▐█▌
     ███
    ▐███▌
"""
TOWER_FG = """
  bb  c  bb
 bb   8   bb
      8
     888
     888
    88888
"""
MEGACHURCH = """
     ┼
    ▄█▄
  ┼▐███▌┼
 ▄█▄█████▄█▄
 █▌█▐▀▀▀▌█▐█
 █▌█▐▄▄▄▌█▐█
"""
MEGACHURCH_FG = """
     e
    ddd
  edddddde
 ddddddddddd
 dddeeeeeddd
 ddde   eddd
"""
DINER = """
▄▄▄▄▄▄▄▄▄▄▄
█ OPEN 24 █
█ HOURS!! █
█ ▄▄▄▄▄▄▄ █
█ █▌   ▐█ █
"""
DINER_FG = """
ccccccccccc
c eeeeeee c
c eeeeeee c
c 3333333 c
c 33   33 c
"""


def make_intro():
    cv = Canvas(18)
    # A border of lights, like a marquee.
    for x in range(cv.cols):
        cv.cell(0, x, "▄" if x % 2 else "▀", YELLOW if x % 4 < 2 else LRED)
    cv.center(1, "The Shaz Blvd. Gospel Broadcasting Network proudly presents", LCYAN)
    width = len(big_word("PEWQUEST")[0])
    left = (cv.cols - width) // 2
    draw_big(cv, 3, left, "PEWQUEST", [WHITE, YELLOW, YELLOW, BROWN, BROWN])
    cv.runs(9, 11, [("~ ", LRED), ("Fleece the flock, fill the pews, and let ", GREY),
                    ("God", YELLOW), (" sort it out ", GREY), ("~", LRED)])
    for r, c in [(10, 1), (10, 12), (11, 35), (10, 50), (12, 64), (10, 73), (11, 30)]:
        cv.text(r, c, "·", WHITE)
    for r, c in [(11, 8), (10, 28), (12, 46), (11, 77), (10, 62)]:
        cv.text(r, c, "∙", DGREY)
    cv.sprite(10, 3, CHAPEL, CHAPEL_FG)
    cv.sprite(11, 13, BILLBOARD, BILLBOARD_FG)
    cv.sprite(10, 38, TOWER, TOWER_FG, fg=GREY)
    cv.sprite(10, 52, MEGACHURCH, MEGACHURCH_FG)
    cv.sprite(11, 67, DINER, DINER_FG)
    # The boulevard: kerb, lane marks and the street sign.
    cv.hline(16, 0, cv.cols, "▀", DGREY)
    cv.text(16, 0, "▀" * cv.cols, DGREY)
    cv.text(17, 0, "".join("▀▀▀   "[x % 6] for x in range(cv.cols)), YELLOW)
    cv.runs(16, 31, [("▐", GREEN), ("  SHAZ  BLVD.  ", WHITE, GREEN), ("▌", GREEN)])
    return cv


SCREENS = {
    "pqintro.ans": make_intro,
}


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data")
    os.makedirs(out, exist_ok=True)
    for name, make in SCREENS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make().encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
