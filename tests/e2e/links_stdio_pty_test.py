"""The door as a stdio door on a pseudo-terminal in cooked mode with echo,
as ENiGMA starts it: the door puts the terminal in raw mode (single keys
arrive without Enter, nothing is echoed twice) and gives the mode back when
it ends, also when the BBS ends it with SIGTERM, which ends the visit as a
hang-up does. A SIGHUP with the terminal still open ends the run at once."""

import os
import signal
import unittest

from e2e_common import GameFolder, finish, program, spawn, test_env
from links_common import (HANGUP_LIMIT, LINK_CONFIG, check_nothing_saved, door32_sys,
                          quit_the_game, reach_the_street, wait_until)

CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\nLINK STDIO\n"


class StdioOnAPseudoTerminal(unittest.TestCase):
    def start(self, game, command):
        (game.path / "door32.sys").write_bytes(door32_sys(2, -1))
        child = spawn("/bin/sh", ["-c", command], cwd=str(game.path), env=test_env(), timeout=20,
                      dimensions=(25, 80))
        self.addCleanup(lambda: child.close(force=True))
        return child

    def test_raw_while_playing_and_the_mode_given_back(self):
        with GameFolder(config=CONFIG) as game:
            child = self.start(game, f"stty sane; {program('pewquest')} /P{game.path}; "
                                     "rc=$?; echo; echo rc=$rc; stty -a")
            reach_the_street(child, "Abbot Tty")
            quit_the_game(child)
            child.expect(rb"rc=(\d+)")
            self.assertEqual(child.match.group(1), b"0")
            child.expect(rb"\n(.*icanon.*)\r?\n")
            modes = child.match.group(1).split()
            self.assertIn(b"icanon", modes)
            self.assertIn(b"echo", modes)
            self.assertEqual(game.players()[0]["handle"], "Abbot Tty")

    def test_sigterm_ends_as_a_hang_up_and_gives_the_mode_back(self):
        with GameFolder(config=CONFIG + "LOGFILE run.log\n") as game:
            before = game.snapshot()
            # A background job of a shell script reads /dev/null unless its
            # input is handed over explicitly.
            child = self.start(game, f"stty sane; exec 3<&0; {program('pewquest')} /P{game.path} <&3 & "
                                     "echo pid=$!; wait $!; rc=$?; echo; echo rc=$rc; stty -a")
            child.expect(rb"pid=(\d+)")
            pid = int(child.match.group(1))
            reach_the_street(child, "Abbot Tty")
            os.kill(pid, signal.SIGTERM)
            child.expect(rb"rc=(\d+)")
            self.assertEqual(int(child.match.group(1)), 0)
            child.expect(rb"\n(.*icanon.*)\r?\n")
            modes = child.match.group(1).split()
            self.assertIn(b"icanon", modes)
            self.assertIn(b"echo", modes)
            check_nothing_saved(self, game, before)
            log = (game.path / "run.log").read_text().splitlines()
            self.assertEqual(len(log), 2, log)
            self.assertTrue(log[1].endswith(": end: carrier lost"), log)

    def test_a_sysop_at_a_terminal_plays_locally_whatever_link_says(self):
        # /S from a shell in a stdio game's folder: no caller, so the
        # terminal is the sysop's.
        with GameFolder(config=CONFIG) as game:
            child = self.start(game, f"exec {program('pewquest')} /S")
            child.expect_exact(b"Sysop Fast Logon")
            child.expect_exact(b"Press any key to continue.....")
            child.send(b" ")
            child.expect_exact(b"Would you like Instructions? (Y/N): ")
            child.send(b"n")
            child.expect(b"Please enter a handle(: | > )")
            child.send(b"Father Sysop\r")
            child.expect_exact(b"All messages have been seen. Press any key...")
            child.send(b" ")
            child.expect_exact(b"Quit Game")
            child.send(b"x")
            child.expect_exact(b"Press any key to return to BBS.....")
            child.send(b" ")
            self.assertEqual(finish(child), 0)
            self.assertEqual(game.players()[0]["realName"].strip(), "ANN LEE")

    def test_sighup_with_the_terminal_kept_open(self):
        with GameFolder(config=CONFIG) as game:
            before = game.snapshot()
            child = self.start(game, f"exec {program('pewquest')} /P{game.path}")
            reach_the_street(child, "Abbot Tty")
            child.kill(signal.SIGHUP)
            took = wait_until(lambda: not child.isalive(), HANGUP_LIMIT)
            self.assertIsNotNone(took, "the door was still running a second after SIGHUP")
            self.assertEqual(child.exitstatus, 0)
            check_nothing_saved(self, game, before)


if __name__ == "__main__":
    unittest.main()
