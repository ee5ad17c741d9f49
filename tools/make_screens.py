#!/usr/bin/python3
"""Draws the game's ANSI screens and writes them into data/.

Run it after changing a picture: tools/make_screens.py [output folder]
Each screen is built on a Canvas (tools/ansi_canvas.py) and written as code
page 437 bytes with CR LF line ends.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from ansi_canvas import (Canvas, Pixels, PALETTE, BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN,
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



# ---------------------------------------------------------------- the shop

def shop_frame(n, name, caption):
    """The shop's window dressing around a bought item: 20 rows, so the
    door's blank line and "Press any key...." still fit below."""
    cv = Canvas(20)
    cv.fill(0, 0, 1, cv.cols, " ", YELLOW, BLUE)
    cv.center(0, "≡≡≡  REVEREND JIMMY SWAGGERSTICK'S HOUSE OF HOLY MERCHANDISE  ≡≡≡",
              YELLOW, BLUE)
    cv.runs(1, 1, [("Item ", CYAN), (f"{n}", LCYAN), (" of ", CYAN), ("10", LCYAN)])
    tag = "Sanctified ∙ Certified ∙ No Refunds"
    cv.text(1, cv.cols - len(tag) - 1, tag, DGREY)
    cv.center(17, f"»  {name.upper()}  «", YELLOW)
    cv.center(18, caption, GREY)
    cv.text(19, 0, "▀" * cv.cols, BLUE)
    return cv


def sold_tag(cv, r=3, c=66):
    cv.text(r, c, "▄" * 10, RED)
    cv.text(r + 1, c, "  SOLD!!  ", WHITE, RED)
    cv.text(r + 2, c, "▀" * 10, RED)


def make_certify():
    cv = shop_frame(1, "Ordained Minister's Certificate",
                    "Mail-order ordination: no seminary, no questions, no refunds.")
    top, left, h, w = 2, 12, 15, 52
    cv.fill(top, left, h, w, " ", GREY, BROWN)           # the frame
    cv.box(top, left, h, w, YELLOW, BROWN, "double")
    cv.fill(top + 1, left + 2, h - 2, w - 4, " ", BLACK, GREY)  # the paper
    cv.box(top + 1, left + 3, h - 2, w - 6, BLUE, GREY, "single")
    mid = left + w // 2
    def line(r, s, fg):
        # Wider text would overwrite the paper's border.
        assert len(s) <= w - 8, f"certificate line too wide: {s!r}"
        cv.text(r, mid - len(s) // 2, s, fg, GREY)
    line(4, "CHURCH OF THE MAIL-ORDER MIRACLE", RED)
    line(5, "═══ Certificate of Ordination ═══", BLUE)
    line(7, "Be it known to all men and to the IRS that", BLACK)
    line(8, "THE BEARER OF THIS PAPER", BLUE)
    line(9, "is a Minister of the Gospel, fully tax-free", BLACK)
    line(10, "and in good standing (the check cleared).", BLACK)
    cv.text(12, left + 7, "▄███▄", RED, GREY)     # the seal and its ribbons
    cv.text(13, left + 7, "▀█▀█▀", RED, GREY)
    cv.text(14, left + 7, " ▐ ▌ ", RED, GREY)
    cv.text(12, left + 9, "*", YELLOW, RED)
    cv.text(12, left + 28, "J. Swaggerstick", BLUE, GREY)
    cv.text(13, left + 26, "─" * 19, BLACK, GREY)
    cv.text(14, left + 26, "Rev. J.S., D.D. (hon.)", BLACK, GREY)
    sold_tag(cv)
    return cv


def make_bible():
    cv = shop_frame(2, "Holy Bible",
                    "The King Jimmy Version: red letters on every verse about giving.")
    px = Pixels(40, 28)
    px.rect(4, 2, 30, 24, BROWN)             # back cover edge
    px.rect(6, 0, 30, 24, WHITE)             # the pages
    px.where(lambda x, y: 6 <= x < 36 and y < 24 and (x + y) % 3 == 0 and x > 31, GREY)
    px.rect(4, 1, 28, 24, RED)               # front cover
    px.rect(4, 1, 2, 24, BROWN)              # spine shadow
    px.rect(7, 3, 23, 1, YELLOW)             # gold tooling
    px.rect(7, 22, 23, 1, YELLOW)
    px.rect(7, 3, 1, 20, YELLOW)
    px.rect(29, 3, 1, 20, YELLOW)
    px.rect(16, 9, 3, 10, YELLOW)            # the cross
    px.rect(12, 11, 11, 3, YELLOW)
    px.rect(20, 25, 2, 3, LRED)              # the ribbon
    px.plot(20, 27, None)
    px.blit(cv, 2, 14)
    cv.text(4, 28, "H O L Y", YELLOW, RED)
    cv.text(5, 27, "B I B L E", YELLOW, RED)
    cv.text(12, 25, "LARGE PRINT", YELLOW, RED)
    cv.text(6, 56, "Now with:", LCYAN)
    cv.text(8, 56, "∙ thumb-tabs for", GREY)
    cv.text(9, 56, "  the tithing bits", GREY)
    cv.text(10, 56, "∙ gold edges that", GREY)
    cv.text(11, 56, "  catch studio light", GREY)
    cv.text(12, 56, "∙ never been opened", GREY)
    sold_tag(cv)
    return cv


def make_onion():
    cv = shop_frame(3, "Handkerchief with onion",
                    "One whiff and the tears roll. The cameras love a weeping preacher.")
    px = Pixels(60, 30)
    # A lace handkerchief, seen from above.
    px.rect(6, 6, 46, 22, GREY)
    px.where(lambda x, y: (6 <= x < 52 and y in (6, 27) and x % 2 == 0)
             or (x in (6, 51) and 6 <= y < 28 and y % 2 == 0), WHITE)
    px.rect(9, 23, 2, 3, BLUE)       # a monogram stitch
    px.rect(12, 23, 2, 3, BLUE)
    px.plot(9, 25, BLUE); px.plot(13, 23, None)
    # The onion.
    px.ellipse(29, 17, 10, 9, MAGENTA)
    px.recolour(lambda x, y, old: old == MAGENTA and (x - 29) % 4 == 0, LMAGENTA)
    px.ellipse(25, 14, 3, 3, LMAGENTA)
    px.where(lambda x, y: 28 <= x <= 30 and 4 <= y <= 8, GREEN)
    px.where(lambda x, y: x == 31 and 2 <= y <= 5, LGREEN)
    px.where(lambda x, y: x == 27 and 3 <= y <= 5, LGREEN)
    for x in (25, 27, 29, 31, 33):
        px.rect(x, 26, 1, 2, BROWN)  # roots
    # Tears, falling.
    for (x, y) in [(2, 4), (56, 10), (3, 18), (55, 22), (57, 2)]:
        px.plot(x, y, LCYAN)
        px.rect(x - 1, y + 1, 3, 2, LCYAN)
        px.plot(x, y + 3, CYAN)
    px.blit(cv, 2, 9)
    cv.text(4, 69, "*sniff*", LCYAN)
    sold_tag(cv, 12, 66)
    return cv


def suit_pixels(cloth, lapel, trim, backdrop, details):
    """A jacket on a hanger in front of a shop-window backdrop."""
    px = Pixels(46, 30)
    px.rect(0, 0, 46, 30, backdrop)
    px.where(lambda x, y: 21 <= x <= 24 and y in (1,) or (x in (21, 24) and y == 2), GREY)
    px.rect(22, 0, 2, 1, GREY)
    px.rect(12, 3, 22, 1, BROWN)                         # the hanger
    # Shoulders and body: a trapezoid widening to the hem.
    px.where(lambda x, y: 4 <= y < 30 and abs(x - 22.5) <= 11 + min(y - 4, 3), cloth)
    # Sleeves, hanging down both sides.
    px.where(lambda x, y: 6 <= y < 28 and (5 <= x <= 9 or 36 <= x <= 40), cloth)
    px.where(lambda x, y: 6 <= y < 28 and x in (10, 35), trim)
    px.rect(5, 27, 5, 2, WHITE)                          # cuffs
    px.rect(36, 27, 5, 2, WHITE)
    # The shirt and tie in the V of the lapels.
    px.where(lambda x, y: 4 <= y <= 17 and abs(x - 22.5) <= (17 - y) * 0.55, WHITE)
    px.where(lambda x, y: 5 <= y <= 16 and abs(x - 22.5) <= 1, details.get("tie", RED))
    # Lapels along the V.
    px.where(lambda x, y: 4 <= y <= 18 and (17 - y) * 0.55 < abs(x - 22.5) <= (17 - y) * 0.55 + 3,
             lapel)
    for y in (20, 24):                                   # buttons
        px.rect(22, y, 2, 1, trim)
    px.rect(9, 19, 6, 1, trim)                           # pockets
    px.rect(31, 19, 6, 1, trim)
    if "square" in details:
        px.rect(31, 11, 4, 2, details["square"])         # pocket square
        px.rect(31, 13, 5, 1, trim)
    if "rose" in details:
        px.rect(13, 9, 2, 2, details["rose"])
        px.plot(14, 11, GREEN)
    return px


def make_brsuit():
    cv = shop_frame(4, "Brown Suit",
                    "One hundred per cent polyester. Flame-retardant, mostly.")
    suit_pixels(BROWN, RED, BLACK, CYAN, {"tie": YELLOW}).blit(cv, 2, 16)
    cv.text(5, 66, "Lapels wide", GREY)
    cv.text(6, 66, "enough to", GREY)
    cv.text(7, 66, "land a plane", GREY)
    sold_tag(cv, 11, 66)
    return cv


def make_blsuit():
    cv = shop_frame(5, "Black Suit",
                    "Sober as a funeral, sharp as a collection plate.")
    suit_pixels(BLACK, DGREY, DGREY, BLUE,
                {"tie": YELLOW, "square": WHITE, "rose": LRED}).blit(cv, 2, 16)
    cv.text(5, 66, "Hides every", GREY)
    cv.text(6, 66, "stain, and", GREY)
    cv.text(7, 66, "every sin", GREY)
    sold_tag(cv, 11, 66)
    return cv


def make_tie():
    cv = shop_frame(6, "Conservative Tie",
                    "Navy blue with a thin red stripe. Nobody suspects a man in this tie.")
    px = Pixels(40, 30)
    px.rect(0, 0, 40, 30, GREY)                          # the shirt front
    px.where(lambda x, y: x in (0, 1, 38, 39), DGREY)    # jacket edges
    px.where(lambda x, y: y <= 6 and (abs(x - 19.5) - 4 < y * 1.2 and abs(x - 19.5) > 3 and y < 7
                                     and abs(x - 19.5) < 14 - y), WHITE)   # collar points
    def tie(x, y):
        d = abs(x - 19.5)
        if y < 5:
            return d <= 3.5 - y * 0.2                    # the knot
        if y < 27:
            return d <= 1.5 + (y - 5) * 0.25
        return d <= 7 - (y - 26) * 2.5                   # the point
    px.where(tie, BLUE)
    px.recolour(lambda x, y, old: old == BLUE and (x + y) % 7 == 0, LRED)
    px.recolour(lambda x, y, old: old == BLUE and y < 5 and (x + y) % 7 == 3, LBLUE)
    px.rect(19, 15, 2, 1, YELLOW)                        # a tie clip
    px.blit(cv, 2, 19)
    cv.text(4, 4, "Voted most", GREY)
    cv.text(5, 4, "trustworthy tie", GREY)
    cv.text(6, 4, "by the Shaz Blvd.", GREY)
    cv.text(7, 4, "Savings & Loan", GREY)
    sold_tag(cv, 12, 66)
    return cv


def make_wig():
    cv = shop_frame(7, "Bouffant Wig",
                    "Hurricane-rated. Holds through a three-hour telethon and a tax audit.")
    px = Pixels(44, 30)
    # Stand and a styrofoam head.
    px.rect(20, 25, 4, 4, DGREY)
    px.rect(14, 29, 16, 1, DGREY)
    px.ellipse(22, 19, 8, 8, GREY)
    px.rect(17, 19, 3, 1, BLACK)                         # painted eyes
    px.rect(25, 19, 3, 1, BLACK)
    px.rect(21, 23, 3, 1, RED)                           # and a smile
    # The hair: a tall wave over the brow with curls at the sides.
    px.ellipse(22, 10, 17, 9, YELLOW)
    px.ellipse(10, 16, 5, 6, YELLOW)
    px.ellipse(34, 16, 5, 6, YELLOW)
    px.ellipse(22, 3, 11, 4, YELLOW)
    # Lacquered waves, ring upon ring around the face.
    px.recolour(lambda x, y, old: old == YELLOW
                and int(math.hypot(x - 22, (y - 19) * 1.4)) % 4 == 0, BROWN)
    px.recolour(lambda x, y, old: old == YELLOW
                and int(math.hypot(x - 22, (y - 19) * 1.4)) % 4 == 2 and x < 22, WHITE)
    px.ellipse(22, 17, 7, 3, GREY)                       # the forehead under it
    px.rect(17, 19, 3, 1, BLACK)
    px.rect(25, 19, 3, 1, BLACK)
    px.blit(cv, 2, 17)
    for r, c in [(3, 14), (5, 62), (9, 13), (2, 58)]:
        cv.text(r, c, "*", WHITE)
    cv.text(10, 64, "Extra hold", GREY)
    cv.text(11, 64, "for extra", GREY)
    cv.text(12, 64, "holiness", GREY)
    sold_tag(cv, 4, 66)
    return cv


def make_teeth():
    cv = shop_frame(8, "Gold Tooth",
                    "Smile for the camera, and let the flock see where the money went.")
    px = Pixels(56, 28)
    px.ellipse(28, 14, 27, 13, LRED)                     # lips
    px.ellipse(28, 14, 22, 8, RED)                       # the mouth
    px.where(lambda x, y: 6 <= y <= 13 and ((x - 28) / 22.5) ** 2 + ((y - 14) / 8.5) ** 2 <= 1.0,
             WHITE)                                      # upper teeth
    px.where(lambda x, y: 17 <= y <= 20 and ((x - 28) / 19) ** 2 + ((y - 14) / 8) ** 2 <= 1.0,
             WHITE)                                      # lower teeth
    px.recolour(lambda x, y, old: old == WHITE and (x - 8) % 6 == 0, GREY)
    px.recolour(lambda x, y, old: old == WHITE and 27 <= x <= 31 and y <= 13, YELLOW)
    px.recolour(lambda x, y, old: old == YELLOW and x == 27 and y <= 9, WHITE)
    for x, y in [(30, 5), (29, 6), (30, 6), (31, 6), (30, 7)]:
        px.plot(x, y, WHITE)                             # a glint
    px.blit(cv, 2, 11)
    cv.text(6, 70, "KA-CHING!", YELLOW)
    sold_tag(cv, 10, 67)
    return cv


def make_cross():
    cv = shop_frame(9, "Gold Cross",
                    "Eighteen carats of humility. Heavy enough to count as a workout.")
    px = Pixels(50, 30)
    # The chain, hanging from the top corners.
    for i in range(0, 15, 2):
        px.rect(10 + i, 1 + i // 2 * 1, 2, 1, YELLOW if i % 4 == 0 else BROWN)
        px.rect(38 - i, 1 + i // 2 * 1, 2, 1, YELLOW if i % 4 == 0 else BROWN)
    px.rect(23, 8, 4, 2, YELLOW)                         # the bail
    # The cross with a bright edge and a dark one.
    px.rect(21, 10, 8, 20, YELLOW)
    px.rect(13, 14, 24, 6, YELLOW)
    px.where(lambda x, y: (x == 21 and 10 <= y < 30) or (y == 14 and 13 <= x < 37), WHITE)
    px.where(lambda x, y: (x == 28 and 20 <= y < 30) or (y == 19 and 13 <= x < 37 and not 21 <= x <= 28), BROWN)
    # Gems.
    px.rect(24, 16, 2, 2, LRED)
    px.rect(15, 16, 2, 2, LCYAN)
    px.rect(33, 16, 2, 2, LCYAN)
    px.rect(24, 11, 2, 2, LGREEN)
    px.rect(24, 24, 2, 2, LGREEN)
    px.blit(cv, 2, 14)
    cv.text(4, 48, "*", WHITE)
    cv.text(9, 16, "*", WHITE)
    cv.text(5, 4, "Blinds the", GREY)
    cv.text(6, 4, "front row at", GREY)
    cv.text(7, 4, "forty paces", GREY)
    sold_tag(cv, 12, 66)
    return cv


def make_caddy():
    cv = shop_frame(10, "Cadillac",
                    "Pink, with fins. The Lord wanted you to have it; the flock paid for it.")
    px = Pixels(76, 24)
    body = LMAGENTA
    px.rect(2, 11, 72, 7, body)                           # the body
    px.where(lambda x, y: 3 <= x <= 16 and 7 + (x - 3) * 0.3 <= y <= 11, body)    # tail fin
    px.where(lambda x, y: 4 <= y <= 11 and 24 + (11 - y) * 0.8 <= x <= 52 - (11 - y) * 1.0, body)  # cabin
    px.where(lambda x, y: 5 <= y <= 10 and 26 + (11 - y) * 0.8 <= x <= 50 - (11 - y) * 1.0
             and x not in (37, 38), LCYAN)                # windows
    px.rect(4, 13, 68, 1, WHITE)                           # chrome stripe
    px.rect(0, 15, 3, 3, WHITE)                            # bumpers
    px.rect(73, 14, 3, 4, WHITE)
    px.rect(72, 11, 2, 2, YELLOW)                          # headlight
    px.rect(3, 8, 2, 3, LRED)                              # tail light
    for cx in (17, 59):
        px.ellipse(cx, 18, 7, 6, BLACK)                    # wheel arches
        px.ellipse(cx, 18, 5, 5, DGREY)                    # tyres
        px.ellipse(cx, 18, 3.5, 3.5, WHITE)                # whitewalls
        px.ellipse(cx, 18, 2, 2, GREY)                     # hubs
    px.rect(0, 23, 76, 1, DGREY)                           # the road
    px.blit(cv, 3, 1)
    cv.text(4, 56, "Now that's a", GREY)
    cv.text(5, 56, "blessing you can", GREY)
    cv.text(6, 56, "park in a church lot!", GREY)
    sold_tag(cv, 2, 20)
    return cv


# ---------------------------------------------------------------- the win

def make_church():
    cv = Canvas(22)
    px = Pixels(79, 34)
    px.rect(0, 0, 79, 32, BLUE)                                    # heaven's own sky
    for x, y in [(3, 3), (12, 9), (70, 4), (75, 14), (8, 20), (66, 22), (20, 2), (58, 1)]:
        px.plot(x, y, WHITE)
    # Rays of glory from behind the dome.
    for k, degrees in enumerate(range(12, 170, 12)):
        colour = YELLOW if k % 2 == 0 else BROWN
        dx, dy = math.cos(math.radians(degrees)), -math.sin(math.radians(degrees))
        for step in range(26, 110):
            x, y = 39.5 + dx * step * 0.5, 10 + dy * step * 0.5
            if 0 <= y and 0 <= x < 79:
                px.plot(int(x), int(y), colour)
    cx = 39
    # Bell towers with crosses.
    for tx in (6, 67):
        px.rect(tx, 10, 7, 20, GREY)
        px.rect(tx + 1, 10, 1, 20, WHITE)
        px.where(lambda x, y, tx=tx: 4 <= y < 10 and abs(x - (tx + 3)) <= (y - 4) * 0.6, YELLOW)
        px.rect(tx + 3, 0, 1, 4, YELLOW)
        px.rect(tx + 2, 1, 3, 1, YELLOW)
        px.rect(tx + 2, 13, 3, 5, BLACK)                           # belfry
        px.rect(tx + 3, 15, 1, 2, YELLOW)
    # The golden dome, its lantern and cross.
    px.where(lambda x, y: 5 <= y <= 13 and ((x + 0.5 - cx - 0.5) / 11) ** 2 + ((y - 13) / 8.5) ** 2 <= 1, YELLOW)
    px.recolour(lambda x, y, old: old == YELLOW and 5 <= y <= 13 and abs(x - cx) % 4 == 2 and 14 <= x <= 64, BROWN)
    px.rect(cx - 1, 2, 3, 3, YELLOW)
    px.rect(cx, 0, 1, 2, WHITE)
    px.rect(cx - 1, 1, 3, 1, WHITE)
    # The pediment.
    px.where(lambda x, y: 13 <= y <= 17 and abs(x - cx) <= (y - 12) * 5.2, WHITE)
    px.where(lambda x, y: 14 <= y <= 17 and abs(x - cx) <= (y - 13) * 5.2 - 3, GREY)
    px.rect(cx - 1, 15, 3, 2, YELLOW)                              # an all-seeing dollar
    # The frieze that carries the temple's name (one text row).
    px.rect(13, 18, 53, 2, BROWN)
    # Columns and the great door.
    px.rect(14, 20, 51, 8, BLACK)
    for x in range(15, 64, 6):
        px.rect(x, 20, 3, 8, WHITE)
        px.rect(x + 2, 20, 1, 8, GREY)
    px.where(lambda x, y: 22 <= y < 28 and abs(x - cx) <= 3 and not (y == 22 and abs(x - cx) == 3), BROWN)
    px.rect(cx, 23, 1, 5, YELLOW)
    # Steps, and the faithful lining up with their wallets.
    px.rect(10, 28, 59, 2, GREY)
    px.rect(7, 30, 65, 2, WHITE)
    px.rect(0, 32, 79, 2, DGREY)
    for i, x in enumerate(range(3, 77, 4)):
        if abs(x - cx) > 5:
            px.rect(x, 32, 2, 1, [YELLOW, BROWN, WHITE, LRED, DGREY][i % 5])
    px.blit(cv, 0, 0)
    cv.center(9, " HERESY HOUSE TEMPLE OF WORSHIP ", YELLOW, BROWN)
    cv.center(18, "═══════  HALLELUJAH!  YOU HAVE WON THE GAME!  ═══════", WHITE)
    cv.runs(19, 6, [("God hands you the ", LCYAN), ("Duvara Rozid Ediduv ed Udozivu", YELLOW),
                    (": the keys to the", LCYAN)])
    cv.center(20, "grandest house of worship on Shaz Blvd. The rest of the flock is yours too.", LCYAN)
    cv.center(21, "Press any key to count the offering...", DGREY)
    return cv


# ---------------------------------------------------------------- the service

def make_service():
    cv = Canvas(22)
    px = Pixels(79, 36)
    px.rect(0, 0, 79, 28, BLACK)
    px.rect(22, 0, 35, 28, RED)                                    # the velvet backdrop
    px.where(lambda x, y: 22 <= x < 57 and y < 28 and x % 3 == 0, MAGENTA)
    # Stained glass windows.
    for wx in (4, 62):
        def inside(x, y, wx=wx):
            if not (wx <= x < wx + 13 and 2 <= y < 22):
                return False
            if y < 8:
                return ((x + 0.5 - wx - 6.5) / 6.5) ** 2 + ((y - 8) / 6) ** 2 <= 1
            return True
        px.where(inside, BROWN)
        panes = [LBLUE, LRED, YELLOW, LGREEN, LMAGENTA, LCYAN]
        px.where(lambda x, y, inside=inside, wx=wx: inside(x, y) and (x - wx) % 4 != 0 and y % 5 != 0,
                 None)
        for y in range(2, 22):
            for x in range(wx, wx + 13):
                if inside(x, y) and (x - wx) % 4 != 0 and y % 5 != 0:
                    px.plot(x, y, panes[((x - wx) // 4 + y // 5) % len(panes)])
    # Organ pipes.
    for i, x in enumerate(range(27, 53, 2)):
        height = 10 - abs(i - 6) * 1
        px.rect(x, 12 - height, 1, height, WHITE)
        px.plot(x, 12 - height, GREY)
    px.rect(26, 12, 27, 1, BROWN)
    # The choir in the loft.
    for i, x in enumerate(range(25, 54, 3)):
        px.rect(x, 14, 2, 2, [BROWN, YELLOW, WHITE, LRED][i % 4])   # heads
        px.rect(x - 1, 16, 4, 3, MAGENTA)                         # robes
    px.rect(23, 19, 33, 2, BROWN)                                  # loft rail
    # The pulpit, its microphone and the ON AIR light.
    px.rect(33, 24, 13, 6, BROWN)
    px.rect(33, 24, 13, 1, YELLOW)
    px.rect(39, 25, 1, 4, YELLOW)
    px.rect(37, 26, 5, 1, YELLOW)
    px.rect(39, 21, 1, 3, GREY)
    px.rect(38, 20, 3, 1, DGREY)
    # A television camera on its tripod, pointed at the money.
    px.rect(8, 24, 8, 4, DGREY)
    px.rect(16, 25, 2, 2, LBLUE)
    px.rect(9, 23, 3, 1, DGREY)
    px.plot(9, 24, LRED)
    for t in range(4):
        px.plot(11 - t, 28 + t, GREY)
        px.plot(12 + t, 28 + t, GREY)
        px.plot(12, 28 + t, GREY)
    # The flock, from behind, in its pews.
    hair = [DGREY, YELLOW, BROWN, WHITE, LRED, BROWN, GREY]
    for row, y in enumerate((27, 30, 33)):
        for j, x in enumerate(range(20 + row % 2, 60, 3)):
            if 31 <= x <= 47 and y < 30:
                continue
            px.rect(x, y, 2, 2, hair[(j * 3 + row) % len(hair)])
        px.rect(18, y + 2, 44, 1, BROWN)
    px.blit(cv, 0, 0)
    cv.text(11, 47, " ON AIR ", LRED, BLACK)
    cv.center(18, "═══  THE SUNDAY SERVICE IS ABOUT TO BEGIN  ═══", YELLOW)
    cv.center(19, "The organ wheezes, the cameras roll, and the flock feels for its wallet.", LCYAN)
    cv.center(20, "Work the crowd into a lather, then pass the plate before your time runs out.", GREY)
    cv.center(21, "Press any key to step up to the pulpit...", DGREY)
    return cv


SCREENS = {
    "church.ans": make_church,
    "service.ans": make_service,
    "pqintro.ans": make_intro,
    "certify.ans": make_certify,
    "bible.ans": make_bible,
    "onion.ans": make_onion,
    "brsuit.ans": make_brsuit,
    "blsuit.ans": make_blsuit,
    "tie.ans": make_tie,
    "wig.ans": make_wig,
    "teeth.ans": make_teeth,
    "cross.ans": make_cross,
    "caddy.ans": make_caddy,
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
