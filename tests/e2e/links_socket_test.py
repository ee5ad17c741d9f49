"""A BBS's hand-over of a telnet caller: this harness accepts a real telnet
client on loopback and starts the door with the connected socket inherited,
named by /H<n> (Synchronet's and WWIV's %H) or by DOOR32.SYS line 2 alone
(Mystic). Telnet is on by default for a socket."""

import signal
import socket
import subprocess
import unittest

from e2e_common import GameFolder, program, spawn, test_env
from links_common import (HANGUP_LIMIT, LINK_CONFIG, check_nothing_saved, door32_sys,
                          quit_the_game, reach_the_street, wait_until)

# The configured link is serial: an open socket handle must win over it.
CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\n"


class SocketHandOver(unittest.TestCase):
    def hand_over(self, game, use_switch):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        caller = spawn("telnet", ["127.0.0.1", str(port)], env=test_env(), timeout=20,
                       dimensions=(25, 80))
        self.addCleanup(lambda: caller.close(force=True))
        connection, _ = listener.accept()
        listener.close()
        handle = connection.fileno()
        (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, handle))
        args = [program("pewquest"), f"/P{game.path}"] + ([f"/H{handle}"] if use_switch else [])
        door = subprocess.Popen(args, cwd=game.path, env=test_env(), pass_fds=[handle],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        # The BBS lets go of its copy: the door alone holds the caller now.
        connection.close()
        return caller, door

    def test_short_visit_with_the_handle_switch(self):
        with GameFolder(config=CONFIG) as game:
            caller, door = self.hand_over(game, use_switch=True)
            reach_the_street(caller, "Sister Sock")
            quit_the_game(caller)
            self.assertEqual(door.wait(timeout=10), 0)
            self.assertEqual(game.players()[0]["handle"], "Sister Sock")

    def test_hang_up_mid_visit_with_the_drop_file_handle(self):
        with GameFolder(config=CONFIG) as game:
            before = game.snapshot()
            caller, door = self.hand_over(game, use_switch=False)
            reach_the_street(caller, "Sister Sock")
            caller.kill(signal.SIGKILL)
            took = wait_until(lambda: door.poll() is not None, HANGUP_LIMIT)
            self.assertIsNotNone(took, "the door was still running a second after the hang-up")
            self.assertEqual(door.returncode, 0)
            check_nothing_saved(self, game, before)

    def test_sighup_alone_ends_the_run(self):
        # ENiGMA and others signal a hang-up and may keep the line open.
        with GameFolder(config=CONFIG) as game:
            before = game.snapshot()
            caller, door = self.hand_over(game, use_switch=True)
            reach_the_street(caller, "Sister Sock")
            door.send_signal(signal.SIGHUP)
            took = wait_until(lambda: door.poll() is not None, HANGUP_LIMIT)
            self.assertIsNotNone(took, "the door was still running a second after SIGHUP")
            self.assertEqual(door.returncode, 0)
            check_nothing_saved(self, game, before)


if __name__ == "__main__":
    unittest.main()
