"""A real telnet client plays the door served on standard input and output
by socat (LINK STDIO, TELNET ON), as inetd or a stdio BBS would run it: a
short visit that is saved, and a hang-up in the middle that saves nothing
and ends the door at once."""

import signal
import subprocess
import unittest

import pexpect

from e2e_common import GameFolder, program, spawn, test_env
from links_common import (HANGUP_LIMIT, LINK_CONFIG, check_nothing_saved, door32_sys,
                          free_loopback_port, quit_the_game, reach_the_street, wait_until)

CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\nLINK STDIO\nTELNET ON\n"


class TelnetOverStdio(unittest.TestCase):
    def serve(self, game):
        """socat listening on loopback, running the door for one connection;
        the door's exit code lands in the file rc."""
        # ENiGMA's way: a socket type with no handle, the caller on stdio.
        (game.path / "door32.sys").write_bytes(door32_sys(2, -1))
        wrapper = game.path / "serve.sh"
        wrapper.write_text(f"#!/bin/sh\n{program('pewquest')} /P{game.path}\necho $? > {game.path}/rc\n")
        wrapper.chmod(0o755)
        port = free_loopback_port()
        socat = subprocess.Popen(
            ["socat", "-d", "-d", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr", f"EXEC:{wrapper}"],
            cwd=game.path, env=test_env(), stderr=subprocess.PIPE)
        self.addCleanup(lambda: (socat.kill(), socat.wait()))
        for line in socat.stderr:
            if b"listening on" in line:
                break
        caller = spawn("telnet", ["127.0.0.1", str(port)], env=test_env(), timeout=20,
                       dimensions=(25, 80))
        self.addCleanup(lambda: caller.close(force=True))
        return caller

    def exit_code(self, game):
        rc = game.path / "rc"
        return rc.read_text().strip() if rc.exists() else None

    def test_short_visit_is_saved(self):
        with GameFolder(config=CONFIG) as game:
            caller = self.serve(game)
            reach_the_street(caller, "Brother Tel")
            quit_the_game(caller)
            caller.expect(pexpect.EOF)
            self.assertIsNotNone(wait_until(lambda: self.exit_code(game) is not None, 10))
            self.assertEqual(self.exit_code(game), "0")
            players = game.players()
            self.assertEqual(players[0]["realName"].rstrip(), "TEL NET")
            # Enter arrived as one CR: no stray character from CR NUL or CR LF.
            self.assertEqual(players[0]["handle"], "Brother Tel")

    def test_hang_up_mid_visit_saves_nothing(self):
        with GameFolder(config=CONFIG) as game:
            before = game.snapshot()
            caller = self.serve(game)
            reach_the_street(caller, "Brother Tel")
            caller.kill(signal.SIGKILL)  # the line goes dead under the door
            took = wait_until(lambda: self.exit_code(game) is not None, HANGUP_LIMIT)
            self.assertIsNotNone(took, "the door was still running a second after the hang-up")
            self.assertEqual(self.exit_code(game), "0")
            check_nothing_saved(self, game, before)


if __name__ == "__main__":
    unittest.main()
