"""The door on standard input and output with no terminal and no telnet, as
an SSH forced command run with ssh -T, or socat for a raw TCP client, starts
it: Enter arrives as LF alone, or as CR LF, and each ends the typed line
once. A local visit (/L) asked for where there is no terminal says why and
exits non-zero, rather than leave the BBS with a run that ended at once."""

import socket
import subprocess
import unittest

from e2e_common import GameFolder, program, test_env
from links_common import LINK_CONFIG, Caller, door32_sys

CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\nLINK STDIO\n"


class StdioWithoutATerminal(unittest.TestCase):
    def start(self, game):
        (game.path / "DOOR32.SYS").write_bytes(door32_sys(0, 0, name="Pipe Caller"))
        ours, theirs = socket.socketpair()
        door = subprocess.Popen([program("pewquest"), f"/P{game.path}"], cwd=game.path,
                                env=test_env(), stdin=theirs, stdout=theirs)
        theirs.close()
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        self.addCleanup(ours.close)
        return Caller(ours), door

    def test_lf_alone_and_cr_lf_each_end_a_line_once(self):
        for enter in (b"\n", b"\r\n"):
            with self.subTest(enter=enter), GameFolder(config=CONFIG) as game:
                caller, door = self.start(game)
                caller.expect(b"Press any key to continue.....")
                caller.send(b" ")
                caller.expect(b"Would you like Instructions? (Y/N): ")
                caller.send(b"n")
                caller.expect(b"Please enter a handle > ")
                caller.send(b"Brother Pipe" + enter)
                # No second, empty line: the next thing asked is no handle.
                caller.expect(b"All messages have been seen. Press any key...")
                caller.send(b" ")
                caller.expect(b"Quit Game")
                caller.send(b"x")
                caller.expect(b"Press any key to return to BBS.....")
                caller.send(b" ")
                caller.expect(b"Returning you to ")
                self.assertEqual(door.wait(timeout=20), 0)
                self.assertEqual(game.players()[0]["handle"], "Brother Pipe")

    def test_a_local_visit_with_no_terminal_says_why(self):
        with GameFolder(config=CONFIG + "LOGFILE run.log\n") as game:
            for switch, how in (("/L", "/L or BBSTYPE LOCAL"), ("/S", "/S or BBSTYPE SYSOP")):
                with self.subTest(switch=switch):
                    before = game.snapshot()
                    run = subprocess.run([program("pewquest"), switch], cwd=game.path,
                                         env=test_env(), stdin=subprocess.DEVNULL,
                                         capture_output=True, timeout=20)
                    self.assertEqual(run.returncode, 78)
                    self.assertIn(f"pewquest: a local visit ({how}) plays at a local terminal"
                                  .encode(), run.stderr)
                    self.assertEqual(game.snapshot(), before)
            log = (game.path / "run.log").read_text()
            self.assertIn("end: fatal error: a local visit (/S or BBSTYPE SYSOP)", log)


if __name__ == "__main__":
    unittest.main()
