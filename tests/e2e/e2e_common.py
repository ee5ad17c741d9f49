"""Helpers for end-to-end runs of the real programs.

A game folder is made in a temporary directory with pewsetup, the game's
data files are copied in and a pewq.cfg written; programs are run in a
pseudo-terminal with pexpect. The state files are decoded here by their
byte layouts, independently of the C++ code, so a test checks the bytes a
program really wrote.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import pexpect

HERE = Path(__file__).resolve().parent
SOURCE_DIR = Path(os.environ.get("PEWQ_SOURCE_DIR", HERE.parent.parent))
BIN_DIR = Path(os.environ.get("PEWQ_BIN_DIR", SOURCE_DIR / "build" / "test" / "bin"))

STATE_FILES = ("player.dat", "pewq.daz", "pewq.dpi", "msg.dat")
PLAYER_SIZE = 155
ROSTER_SIZE = PLAYER_SIZE * 50

DEFAULT_CONFIG = """\
; pewq.cfg for a test game
SYSOPFIRST Ann
SYSOPLAST Lee
BBSNAME The Test Pulpit BBS
BBSTYPE LOCAL
STATUS OFF
"""


def program(name):
    path = BIN_DIR / name
    if not path.exists():
        sys.exit(f"{path} is missing: build it first (PEWQ_BIN_DIR={BIN_DIR})")
    return str(path)


def test_env(**extra):
    """The environment for a program under test: no pauses, no colour codes
    from the local terminal's own settings."""
    env = dict(os.environ)
    env.setdefault("PEWQ_PAUSE_SCALE", "0")
    env["TERM"] = "xterm"
    env.update({k: str(v) for k, v in extra.items()})
    return env


class GameFolder:
    """A temporary game folder made as a sysop makes one."""

    def __init__(self, purge_days=30, config=DEFAULT_CONFIG, data=True):
        self._tmp = tempfile.TemporaryDirectory(prefix="pewq-e2e-")
        self.path = Path(self._tmp.name)
        result = subprocess.run([program("pewsetup")], input=f"{purge_days}\n", text=True,
                                cwd=self.path, env=test_env(), capture_output=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"pewsetup failed ({result.returncode}): {result.stderr}")
        if data:
            for source in (SOURCE_DIR / "data").glob("*"):
                if source.is_file() and source.suffix.lower() in (".ans", ".doc", ".asc", ".mus"):
                    shutil.copy(source, self.path / source.name)
        if config is not None:
            (self.path / "pewq.cfg").write_text(config)

    def close(self):
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def read(self, name):
        return (self.path / name).read_bytes()

    def snapshot(self):
        """The bytes of the four state files."""
        return {name: self.read(name) for name in STATE_FILES}

    def players(self):
        data = self.read("player.dat")
        assert len(data) == ROSTER_SIZE, len(data)
        return [decode_player(data[PLAYER_SIZE * k:PLAYER_SIZE * (k + 1)]) for k in range(50)]

    def spawn(self, name, args=(), wrapper=(), **env):
        """Starts a program of the game in this folder in an 80x25 terminal,
        through wrapper (a command that runs the rest of its line) if given."""
        argv = [*wrapper, program(name), *args]
        return spawn(argv[0], argv[1:], cwd=str(self.path), env=test_env(**env),
                     dimensions=(25, 80), encoding="utf-8", codec_errors="replace", timeout=20)


def spawn(command, args=(), **options):
    """pexpect.spawn without its pause before every key: a test sends a key
    once it has seen the prompt that asks for it, so the pause only slows the
    run. A test that must wait says so where it waits."""
    child = pexpect.spawn(command, list(args), **options)
    child.delaybeforesend = None
    return child


def short_string(data, offset, capacity):
    length = min(data[offset], capacity)
    return data[offset + 1:offset + 1 + length].decode("cp437")


def real48(raw):
    """The value of a 6-byte Turbo Pascal real."""
    exponent = raw[0]
    if exponent == 0:
        return 0.0
    field = int.from_bytes(raw[1:6], "little")
    sign = -1.0 if field >> 39 else 1.0
    fraction = field & ((1 << 39) - 1)
    return sign * (1 + fraction / 2 ** 39) * 2.0 ** (exponent - 129)


def encode_real48(value):
    if value == 0:
        return bytes(6)
    sign = 1 if value < 0 else 0
    value = abs(value)
    exponent = 0
    while value >= 2 ** (exponent + 1):
        exponent += 1
    while value < 2 ** exponent:
        exponent -= 1
    fraction = round((value / 2 ** exponent - 1) * 2 ** 39)
    if fraction == 2 ** 39:
        fraction, exponent = 0, exponent + 1
    field = fraction | (sign << 39)
    return bytes([exponent + 129]) + field.to_bytes(5, "little")


def decode_player(raw):
    ints = struct.unpack_from("<9h", raw, 62)
    tail = struct.unpack_from("<4h", raw, 147)
    return {
        "realName": short_string(raw, 0, 30),
        "handle": short_string(raw, 31, 30),
        "reserved": ints[0], "street": ints[1], "churchStreet": ints[2], "members": ints[3],
        "radioHours": ints[4], "tvHours": ints[5], "bestItem": ints[6], "scandals": ints[7],
        "choir": ints[8],
        "cash": real48(raw[80:86]), "cashBytes": raw[80:86],
        "churchName": short_string(raw, 86, 60),
        "righteousness": tail[0], "dailyTime": tail[1], "serviceMood": tail[2], "drinks": tail[3],
    }


def finish(child, timeout=20):
    """Waits for the program to end and returns its exit code."""
    child.expect(pexpect.EOF, timeout=timeout)
    reap(child)
    return child.exitstatus if child.exitstatus is not None else -(child.signalstatus or 0)


def reap(child):
    """Closes the terminal of a program that has ended or was killed. Its
    exit is waited for first: close() alone pauses a fixed 0.1 s for it, then
    signals a program still exiting."""
    child.wait()
    child.ptyproc.delayafterclose = 0
    child.close()


def log_on(child, name):
    """Answers the local logon (/L) and skips the title and the instructions."""
    child.expect_exact("Please enter your name below (or leave blank for Ann Lee):")
    child.send(name + "\r")
    child.expect_exact("Press any key to continue.....")
    child.send(" ")
    child.expect_exact("Would you like Instructions? (Y/N): ")
    child.send("n")


# ---- Visits of several nodes at once

ENTER = "\r"


def arrive(game, name, node, handle=None, seed=1, **env):
    """Logs on locally on a node; stops at the caller's messages."""
    child = game.spawn("pewquest", ["/L", f"/N{node}"], PEWQ_RANDOM_SEED=seed, **env)
    log_on(child, name)
    if handle is not None:
        child.expect_exact("Please enter a handle > ")
        child.send(handle + ENTER)
    child.expect_exact("Since you were on last, these things happened...")
    return child


def to_street(child):
    child.expect_exact("All messages have been seen. Press any key...")
    child.send(" ")
    child.expect_exact("]-Quit Game")


def enter(game, name, node, handle=None, seed=1, **env):
    """Logs on locally on a node; stops in the street menu."""
    child = arrive(game, name, node, handle, seed, **env)
    to_street(child)
    return child


def leave(test, child):
    """From the street menu: quit, the closing screen, the goodbye."""
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    child.expect_exact("Returning you to ")
    test.assertEqual(finish(child), 0)


def enrol(test, game, name, handle):
    """A whole first visit: enrols and leaves."""
    leave(test, enter(game, name, 1, handle))


def messages(game):
    """(recipient, text) of every taken slot of msg.dat, in slot order."""
    board = game.read("msg.dat")
    found = []
    for k in range(400):
        recipient = struct.unpack_from("<h", board, 78 * k)[0]
        if recipient:
            length = min(board[78 * k + 2], 75)
            found.append((recipient, board[78 * k + 3:78 * k + 3 + length].decode("cp437")))
    return found


def presences(game):
    return [p.name for p in game.path.iterdir() if p.name.startswith("pewq-visit.")]
