"""A caller who hangs up while the door pauses (the banner after the title
waits 3 seconds, here stretched to 12 with PEWQ_PAUSE_SCALE) ends the run at
once, as carrier loss does: the door exits with 0 well under a second after
the hang-up, long before the pause is over, and no state file changes. Both
ways a BBS reports a hang-up: the socket closes, or SIGHUP arrives with the
line left open."""

import signal
import socket
import subprocess
import time
import unittest

from e2e_common import GameFolder, program, test_env
from links_common import (HANGUP_LIMIT, LINK_CONFIG, Caller, check_nothing_saved, door32_sys,
                          wait_until)

CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\n"
PAUSE_SCALE = 4  # the banner's 3 seconds become 12


class HangUpInAPause(unittest.TestCase):
    def start(self, game):
        door_end, caller_end = socket.socketpair()
        self.addCleanup(caller_end.close)
        (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, door_end.fileno()))
        door = subprocess.Popen([program("pewquest"), f"/P{game.path}"], cwd=game.path,
                                env=test_env(PEWQ_PAUSE_SCALE=PAUSE_SCALE), pass_fds=[door_end.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        door_end.close()
        return Caller(caller_end), door

    def into_the_banner_pause(self, caller):
        caller.expect(b"Press any key to continue.....")
        caller.sock.sendall(b" ")
        caller.expect(b"Would you like Instructions? (Y/N): ")
        caller.sock.sendall(b"n")
        caller.expect(b"PEWQUEST v1.1G")
        # The hang-up must find the door asleep in the pause, not on its way
        # there: no byte marks that moment, so it gets 0.2 s of the 12.
        time.sleep(0.2)

    def test_hang_up_in_the_title_pause(self):
        for how in ("socket closed", "sighup"):
            with self.subTest(how=how), GameFolder(config=CONFIG) as game:
                before = game.snapshot()
                caller, door = self.start(game)
                self.into_the_banner_pause(caller)
                self.assertIsNone(door.poll(), "the door did not wait in the pause")
                if how == "sighup":
                    door.send_signal(signal.SIGHUP)
                else:
                    caller.sock.close()
                took = wait_until(lambda: door.poll() is not None, HANGUP_LIMIT)
                self.assertIsNotNone(took, f"the door was still pausing a second after the hang-up ({how})")
                self.assertLess(took, 0.5)
                self.assertEqual(door.returncode, 0)
                check_nothing_saved(self, game, before)


if __name__ == "__main__":
    unittest.main()
