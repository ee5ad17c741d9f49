"""A pseudo-terminal pair made by socat stands in for a modem line: the door
opens one end as its serial device (LINK SERIAL, COMDEVICE) from a DOOR.SYS,
the test types on the other. Dropping the line mid-visit saves nothing and
ends the door at once."""

import os
import subprocess
import unittest

import pexpect
from pexpect import fdpexpect

from e2e_common import GameFolder, program, test_env
from links_common import (HANGUP_LIMIT, LINK_CONFIG, check_nothing_saved, door_sys, quit_the_game,
                          reach_the_street, wait_until)


class PtyModemLine(unittest.TestCase):
    def dial_in(self, game):
        door_end = game.path / "ttyDoor"
        caller_end = game.path / "ttyCaller"
        line = subprocess.Popen(["socat", f"PTY,link={door_end},raw,echo=0",
                                 f"PTY,link={caller_end},raw,echo=0"])
        self.addCleanup(lambda: line.poll() is None and (line.kill(), line.wait()))
        self.assertIsNotNone(wait_until(lambda: door_end.exists() and caller_end.exists(), 10))
        (game.path / "pewq.cfg").write_text(
            LINK_CONFIG + f"BBSTYPE DOORSYS\nLINK SERIAL\nCOMDEVICE {door_end}\n")
        (game.path / "DOOR.SYS").write_bytes(door_sys(1))
        caller_fd = os.open(caller_end, os.O_RDWR | os.O_NOCTTY)
        caller = fdpexpect.fdspawn(caller_fd, timeout=20)
        self.addCleanup(lambda: caller.isalive() and caller.close())
        door = subprocess.Popen([program("pewquest")], cwd=game.path, env=test_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        return line, caller, door

    def test_short_visit_is_saved(self):
        with GameFolder(config=None) as game:
            _, caller, door = self.dial_in(game)
            reach_the_street(caller, "Deacon Modem")
            quit_the_game(caller)
            self.assertEqual(door.wait(timeout=10), 0)
            self.assertEqual(game.players()[0]["handle"], "Deacon Modem")

    def test_line_dropped_mid_visit_saves_nothing(self):
        with GameFolder(config=None) as game:
            before = game.snapshot()
            line, caller, door = self.dial_in(game)
            reach_the_street(caller, "Deacon Modem")
            line.kill()  # both ends of the line vanish
            line.wait()
            took = wait_until(lambda: door.poll() is not None, HANGUP_LIMIT)
            self.assertIsNotNone(took, "the door was still running a second after the line dropped")
            self.assertEqual(door.returncode, 0)
            check_nothing_saved(self, game, before)


if __name__ == "__main__":
    unittest.main()
