"""A small character canvas that writes code page 437 ANSI screen files.

Each cell holds a character (written here in Unicode, stored as CP437 on
output), a foreground colour 0..15 and a background colour 0..7: the PC
text attributes a BBS terminal shows without iCE colours.
"""

ESC = "\x1b"

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

# SGR colour numbers are in ANSI order, the PC's are in IBM order.
_ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class Canvas:
    def __init__(self, rows, cols=79):
        self.rows = rows
        self.cols = cols
        self.cells = [[(" ", GREY, BLACK) for _ in range(cols)] for _ in range(rows)]

    def cell(self, r, c, ch=None, fg=None, bg=None):
        if not (0 <= r < self.rows and 0 <= c < self.cols):
            raise ValueError(f"cell {r},{c} outside the {self.rows}x{self.cols} canvas")
        old = self.cells[r][c]
        self.cells[r][c] = (old[0] if ch is None else ch,
                            old[1] if fg is None else fg,
                            old[2] if bg is None else bg)

    def text(self, r, c, s, fg=GREY, bg=None):
        for i, ch in enumerate(s):
            self.cell(r, c + i, ch, fg, bg)

    def center(self, r, s, fg=GREY, bg=None, left=0, width=None):
        width = self.cols - left if width is None else width
        self.text(r, left + (width - len(s)) // 2, s, fg, bg)

    def fill(self, r, c, h, w, ch=" ", fg=GREY, bg=BLACK):
        for y in range(r, r + h):
            for x in range(c, c + w):
                self.cell(y, x, ch, fg, bg)

    def runs(self, r, c, pieces):
        """Writes coloured runs given as a list of (text, fg[, bg])."""
        for part in pieces:
            s, fg = part[0], part[1]
            bg = part[2] if len(part) > 2 else None
            self.text(r, c, s, fg, bg)
            c += len(s)
        return c

    def sprite(self, r, c, art, fg_mask=None, bg_mask=None, fg=GREY, bg=None,
               solid=False):
        """Draws multi-line art. fg_mask holds a hex digit per cell for its
        foreground, bg_mask a digit 0..7 for its background; a blank in a
        mask keeps the default. Blank art cells are transparent unless the
        sprite is solid or the background mask paints them."""
        lines = _lines(art)
        fgl = _lines(fg_mask) if fg_mask else []
        bgl = _lines(bg_mask) if bg_mask else []
        for y, line in enumerate(lines):
            for x, ch in enumerate(line):
                f = _mask_at(fgl, y, x)
                b = _mask_at(bgl, y, x)
                if ch == " " and b is None and not solid:
                    continue
                self.cell(r + y, c + x, ch,
                          fg if f is None else f,
                          (bg if bg is not None or solid else None) if b is None else b)

    def hline(self, r, c, w, ch, fg, bg=None):
        self.text(r, c, ch * w, fg, bg)

    def box(self, r, c, h, w, fg, bg=None, style="double", fill=None):
        tl, tr, bl, br, hz, vt = {
            "double": "╔╗╚╝═║",
            "single": "┌┐└┘─│",
            "mixed": "╒╕╘╛═│",
        }[style]
        if fill is not None:
            self.fill(r + 1, c + 1, h - 2, w - 2, " ", fg, fill)
        self.text(r, c, tl + hz * (w - 2) + tr, fg, bg)
        for y in range(r + 1, r + h - 1):
            self.cell(y, c, vt, fg, bg)
            self.cell(y, c + w - 1, vt, fg, bg)
        self.text(r + h - 1, c, bl + hz * (w - 2) + br, fg, bg)

    def encode(self, clear=True):
        """The screen as CP437 bytes: clear and home, then every row ended
        by a reset and CR LF, so the door's own text that follows starts in
        plain colours on the next free row."""
        out = []
        if clear:
            out.append(f"{ESC}[0m{ESC}[2J{ESC}[1;1H")
        for row in self.cells:
            last = len(row)
            while last > 0 and row[last - 1][0] == " " and row[last - 1][2] == BLACK:
                last -= 1
            state = (GREY, BLACK)
            for ch, fg, bg in row[:last]:
                if ch == " " and bg == state[1]:
                    out.append(" ")
                    continue
                if (fg, bg) != state:
                    out.append(_sgr(state, (fg, bg)))
                    state = (fg, bg)
                out.append(ch)
            if state != (GREY, BLACK):
                out.append(f"{ESC}[0m")
            out.append("\r\n")
        return "".join(out).encode("cp437")


def _lines(text):
    lines = text.split("\n")
    if lines and lines[0] == "":
        lines = lines[1:]
    if lines and lines[-1].strip() == "":
        lines = lines[:-1]
    return lines


def _mask_at(lines, y, x):
    if y >= len(lines) or x >= len(lines[y]) or lines[y][x] == " ":
        return None
    return int(lines[y][x], 16)


def _sgr(old, new):
    ofg, obg = old
    nfg, nbg = new
    colour = f"3{_ANSI_OF_PC[nfg & 7]}"
    back = f"4{_ANSI_OF_PC[nbg]}"
    if nfg >= 8 and ofg < 8:
        params = ["1", colour]
    elif nfg < 8 and ofg >= 8:
        # Plain ANSI has no "bold off" that every terminal knows: reset.
        params = ["0", colour, back]
        return f"{ESC}[{';'.join(params)}m"
    else:
        params = [colour]
    if nbg != obg:
        params.append(back)
    return f"{ESC}[{';'.join(params)}m"


class Pixels:
    """Square pixels, two to a character cell (upper and lower half), for
    shapes that block characters alone draw too coarsely. None is
    transparent."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[None] * width for _ in range(height)]

    def plot(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = colour

    def rect(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.plot(xx, yy, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for yy in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for xx in range(int(cx - rx) - 1, int(cx + rx) + 2):
                if ((xx + 0.5 - cx) / rx) ** 2 + ((yy + 0.5 - cy) / ry) ** 2 <= 1.0:
                    self.plot(xx, yy, colour)

    def where(self, test, colour):
        """Paints every pixel (x, y) for which test(x, y) holds."""
        for yy in range(self.h):
            for xx in range(self.w):
                if test(xx, yy):
                    self.plot(xx, yy, colour)

    def recolour(self, test, colour):
        """Repaints pixels already painted, where test(x, y, old) holds."""
        for yy in range(self.h):
            for xx in range(self.w):
                old = self.px[yy][xx]
                if old is not None and test(xx, yy, old):
                    self.px[yy][xx] = colour

    def art(self, x, y, rows, palette):
        """Pixel rows as strings; each character is looked up in palette,
        and characters missing from it are transparent."""
        for dy, row in enumerate(_lines(rows) if isinstance(rows, str) else rows):
            for dx, ch in enumerate(row):
                if ch in palette:
                    self.plot(x + dx, y + dy, palette[ch])

    def blit(self, cv, r, c):
        for cy in range((self.h + 1) // 2):
            for cx in range(self.w):
                top = self.px[2 * cy][cx]
                bot = self.px[2 * cy + 1][cx] if 2 * cy + 1 < self.h else None
                if top is None and bot is None:
                    continue
                if not (0 <= r + cy < cv.rows and 0 <= c + cx < cv.cols):
                    raise ValueError(f"pixel cell {r + cy},{c + cx} outside the canvas")
                under = cv.cells[r + cy][c + cx][2]
                if top is None:
                    cv.cell(r + cy, c + cx, "▄", bot, under)
                elif bot is None:
                    cv.cell(r + cy, c + cx, "▀", top, under)
                elif top == bot:
                    if top < 8:
                        cv.cell(r + cy, c + cx, " ", GREY, top)
                    else:
                        cv.cell(r + cy, c + cx, "█", top, under)
                elif bot < 8:
                    cv.cell(r + cy, c + cx, "▀", top, bot)
                elif top < 8:
                    cv.cell(r + cy, c + cx, "▄", bot, top)
                else:
                    # Two bright colours cannot share a cell: darken the lower.
                    cv.cell(r + cy, c + cx, "▀", top, bot - 8)


PALETTE = {"k": BLACK, "b": BLUE, "g": GREEN, "c": CYAN, "r": RED, "m": MAGENTA,
           "n": BROWN, "w": GREY, "K": DGREY, "B": LBLUE, "G": LGREEN, "C": LCYAN,
           "R": LRED, "M": LMAGENTA, "Y": YELLOW, "W": WHITE}
