"""What a caller's terminal gets, and what a sysop sees when the door cannot
start: a telnet caller served in UTF-8 (CHARSET UTF8, and AUTO answered by
the caller's terminal), whose every byte decodes strictly as UTF-8; the
steady colour after Guido's blinking gunfire stops the blinking; start-up
failures with standard output not a terminal say why on standard error and
in LOGFILE and end with their own exit codes."""

import io
import os
import re
import socket
import subprocess
import unittest

import pexpect
from pexpect.popen_spawn import PopenSpawn

from e2e_common import GameFolder, program, spawn, test_env
from links_common import LINK_CONFIG, door32_sys, quit_the_game, reach_the_street

HANDLE = "Fr\u00e8re Tel"  # e grave: byte 0x8A in code page 437


class Utf8Caller(unittest.TestCase):
    def hand_over(self, game, config):
        """A real telnet client on loopback, handed to the door as DOOR32.SYS's
        socket; every byte the client shows is kept."""
        (game.path / "pewq.cfg").write_text(LINK_CONFIG + "BBSTYPE DOOR32\n" + config)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        caller = spawn("telnet", ["127.0.0.1", str(listener.getsockname()[1])], env=test_env(),
                       timeout=20, dimensions=(25, 80))
        self.addCleanup(lambda: caller.close(force=True))
        connection, _ = listener.accept()
        listener.close()
        handle = connection.fileno()
        (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, handle))
        door = subprocess.Popen([program("pewquest"), f"/P{game.path}"], cwd=game.path, env=test_env(),
                                pass_fds=[handle], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        connection.close()
        caller.logfile_read = io.BytesIO()
        return caller, door

    def visit(self, game, caller, door):
        reach_the_street(caller, HANDLE)
        quit_the_game(caller)
        caller.expect(pexpect.EOF)
        self.assertEqual(door.wait(timeout=10), 0)
        received = caller.logfile_read.getvalue()
        text = received.decode("utf-8")  # strict: one bad byte fails the test
        # The title banner's line drawing, the handle as typed, the clear
        # screen a UTF-8 terminal obeys.
        self.assertIn("\u2550" * 80, text)
        self.assertIn(HANDLE, text)
        self.assertIn("\f\x1b[2J\x1b[H", text)
        # Stored in the game's own code page.
        self.assertEqual(game.players()[0]["handle"], HANDLE)
        raw = game.read("player.dat")
        self.assertEqual(raw[31:31 + 1 + len(HANDLE)], bytes([len(HANDLE)]) + HANDLE.encode("cp437"))

    def test_charset_utf8(self):
        with GameFolder(config=None) as game:
            caller, door = self.hand_over(game, "CHARSET UTF8\n")
            self.visit(game, caller, door)

    def test_charset_auto_answered_by_a_utf8_terminal(self):
        with GameFolder(config=None) as game:
            caller, door = self.hand_over(game, "CHARSET AUTO\n")
            # The question: a three-byte character, then where is the cursor?
            caller.expect_exact(b"\r\xe2\x95\x90\x1b[6n")
            caller.send(b"\x1b[1;2R")  # one column on: this terminal speaks UTF-8
            self.visit(game, caller, door)


def sgr_blinking(stream):
    """For each printable character the caller sees, whether it blinks, as an
    ANSI terminal applies the SGR sequences (0 resets, 5 sets, 25 clears)."""
    blinking = False
    shown = []
    for match in re.finditer(rb"\x1b\[([0-9;]*)([A-Za-z])|([\x20-\x7e])", stream):
        if match.group(3) is not None:
            shown.append((match.group(3).decode(), blinking))
        elif match.group(2) == b"m":
            for param in (match.group(1) or b"0").split(b";"):
                value = int(param or 0)
                if value == 0:
                    blinking = False
                elif value == 5:
                    blinking = True
                elif value == 25:
                    blinking = False
    return shown


class BlinkingStops(unittest.TestCase):
    def test_the_line_after_the_gunfire_is_steady(self):
        """Preaching at the whorehouse until Guido shoots (blinking light red),
        over a stdio link read byte for byte."""
        config = LINK_CONFIG + "BBSTYPE DOOR32\nLINK STDIO\n"
        with GameFolder(config=config) as game:
            (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, -1, "Blink Er"))
            door = PopenSpawn([program("pewquest"), f"/P{game.path}"], cwd=str(game.path),
                              env=test_env(PEWQ_RANDOM_SEED=7), timeout=20)
            reach_the_street(door, "Brother Blink")
            door.send(b"I")
            for _ in range(12):
                door.expect_exact(b"] Convert Whores to your religion")
                door.send(b"A")
                door.expect_exact(b"Continue to preach?  <Y/N>")
                door.send(b"Y")
                if door.expect([b"PRAISE THE LORD!", b"RAT TAT TAT RAT TAT TAT"]) == 1:
                    break
                door.expect_exact(b"Press any key to continue .....")
                door.send(b" ")
            else:
                self.fail("Guido never fired")
            door.expect(b"Press any key to continue")
            screen = door.before
            gunfire = screen.index(b".....\r\n")
            # The bytes themselves: yellow with the attributes reset first.
            self.assertTrue(screen[gunfire + 7:].startswith(b"\x1b[0;1;33m"), screen[gunfire:gunfire + 40])
            seen = sgr_blinking(b"\x1b[5;1;31mRAT TAT TAT RAT TAT TAT" + screen)
            self.assertTrue(all(blink for _, blink in seen[:23]))
            after = "".join(ch for ch, _ in seen[23:])
            self.assertTrue(after.startswith("....."), after[:20])
            self.assertFalse(any(blink for _, blink in seen[28:]), "text after the gunfire still blinks")
            door.proc.stdin.close()  # the caller hangs up
            self.assertEqual(door.wait(), 0)


class StartUpFailure(unittest.TestCase):
    """No terminal anywhere: standard input, output and error are pipes, as
    for every stdio and socket door."""

    def run_door(self, game, config, args=()):
        log = game.path / "door.log"
        if log.exists():
            log.unlink()
        # An empty pewq.cfg has no LOGFILE either.
        logfile = f"LOGFILE {log}\n" if not config.startswith(";") else ""
        (game.path / "pewq.cfg").write_text(config + logfile)
        result = subprocess.run([program("pewquest"), *args], cwd=game.path, env=test_env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        logged = log.read_text() if log.exists() else ""
        return result, logged

    def test_each_failure_says_why_and_ends_with_its_code(self):
        with GameFolder(config=None) as game:
            read_end, write_end = os.pipe()
            self.addCleanup(lambda: (os.close(read_end), os.close(write_end)))
            cases = [
                ("BBSTYPE MAXIMUS\n", (), 78, "pewq.cfg line 1: \"BBSTYPE MAXIMUS\": invalid value"),
                ("; only a comment\n", (), 78, "pewq.cfg has no settings"),
                ("BBSTYPE DOOR32\nLINK STDIO\n", (f"/P{game.path}/no-such-node",), 66,
                 f"the drop-file folder {game.path}/no-such-node/ does not exist"),
                ("BBSTYPE DOOR32\nCOMDEVICE /dev/no-such-tty\n", (f"/P{game.path}",), 69,
                 "Cannot open /dev/no-such-tty"),
            ]
            (game.path / "DOOR32.SYS").write_bytes(door32_sys(1, 0))
            for config, args, code, reason in cases:
                with self.subTest(config=config):
                    result, logged = self.run_door(game, config, args)
                    self.assertEqual(result.returncode, code, result.stderr)
                    self.assertIn(reason, result.stderr.decode())
                    self.assertTrue(result.stderr.startswith(b"pewquest: "), result.stderr)
                    if not config.startswith(";"):
                        self.assertIn("end: fatal error: ", logged)
                        self.assertIn(reason, logged)
                    self.assertEqual(result.stdout, b"")  # the caller's side gets nothing
            # A socket handle that is no socket (LINK SOCKET).
            (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, read_end))
            log = game.path / "door.log"
            (game.path / "pewq.cfg").write_text(LINK_CONFIG + f"BBSTYPE DOOR32\nLINK SOCKET\nLOGFILE {log}\n")
            result = subprocess.run([program("pewquest"), f"/P{game.path}"], cwd=game.path, env=test_env(),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                                    pass_fds=[read_end])
            self.assertEqual(result.returncode, 69, result.stderr)
            self.assertIn(f"Handle {read_end} is not an open socket.", result.stderr.decode())
        # A missing pewq.cfg keeps its code.
        with GameFolder(config=None) as game:
            result = subprocess.run([program("pewquest")], cwd=game.path, env=test_env(),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(result.returncode, 104)
            self.assertIn("no pewq.cfg in ", result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
