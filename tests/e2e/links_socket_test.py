"""A BBS's hand-over of a telnet caller: this harness accepts a real telnet
client on loopback and starts the door with the connected socket inherited,
named by /H<n> (Synchronet's and WWIV's %H) or by DOOR32.SYS line 2 alone
(Mystic). Telnet is on by default for a socket."""

import signal
import socket
import subprocess
import unittest

from e2e_common import BIN_DIR, SOURCE_DIR, GameFolder, program, spawn, test_env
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

    def test_wwiv_hands_the_socket_over_with_comm_type_zero(self):
        # WWIV 5 on Linux: a DOOR32 (Socket) chain running the README's
        # wrapper with %N %E %H, and door32.sys as WWIV's source writes it:
        # LF line ends, comm type 0 whatever the link, the handle on line 2.
        with GameFolder(config=LINK_CONFIG + "BBSTYPE DOOR32\nLINK SOCKET\n") as game:
            wrapper = game.path / "pewq.sh"
            wrapper.write_text((SOURCE_DIR / "doc/examples/pewq.sh").read_text()
                               .replace("PATH=/usr/local/bin:", f"PATH={BIN_DIR}:")
                               .replace("game=/bbs/doors/pewquest", f"game={game.path}"))
            wrapper.chmod(0o755)
            temp = game.path / "temp"
            temp.mkdir()
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            caller = spawn("telnet", ["127.0.0.1", str(listener.getsockname()[1])],
                           env=test_env(), timeout=20, dimensions=(25, 80))
            self.addCleanup(lambda: caller.close(force=True))
            connection, _ = listener.accept()
            listener.close()
            handle = connection.fileno()
            (temp / "door32.sys").write_bytes(
                f"0\n{handle}\n38400\nWWIV 5.4\n1\nRob Wwiv\nRobW\n30\n3540\n1\n1\n".encode())
            door = subprocess.Popen([str(wrapper), "1", str(temp / "door32.sys"), str(handle)],
                                    cwd=temp, env=test_env(), pass_fds=[handle],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
            connection.close()
            reach_the_street(caller, "Brother Wwiv")
            quit_the_game(caller)
            self.assertEqual(door.wait(timeout=10), 0)
            player = game.players()[0]
            self.assertEqual((player["realName"].strip(), player["handle"]),
                             ("ROB WWIV", "Brother Wwiv"))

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
