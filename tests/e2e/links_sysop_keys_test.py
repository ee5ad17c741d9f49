"""The sysop's keys on the local terminal while a caller plays over a socket:
ALT-C chats with the caller, ALT-D drops to a shell with the caller's line
closed and opened again, and the visit goes on afterwards. socat hands the
door a socket on descriptor 3 and leaves it the terminal (the sysop's) on
standard input and output."""

import socket
import unittest

import pexpect

from e2e_common import GameFolder, program, reap, spawn, test_env
from links_common import LINK_CONFIG, Caller, door32_sys

CONFIG = LINK_CONFIG + "BBSTYPE DOOR32\n"


class SysopKeys(unittest.TestCase):
    def test_chat_and_shell_while_a_caller_plays(self):
        with GameFolder(config=CONFIG) as game:
            (game.path / "DOOR32.SYS").write_bytes(door32_sys(2, 3))
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            local = spawn(
                "socat", [f"TCP:127.0.0.1:{port}",
                          f"EXEC:{program('pewquest')} /P{game.path},fdin=3,fdout=3"],
                cwd=str(game.path), env=test_env(SHELL="/bin/sh", PS1="sysop$ "), timeout=20,
                dimensions=(25, 80))
            self.addCleanup(lambda: local.close(force=True))
            connection, _ = listener.accept()
            listener.close()
            self.addCleanup(connection.close)
            caller = Caller(connection)

            caller.expect(b"Press any key to continue.....")
            caller.send(b" ")
            caller.expect(b"Would you like Instructions? (Y/N): ")
            caller.send(b"n")
            caller.expect(b"Please enter a handle")
            caller.send(b"Friar Key\r")
            caller.expect(b"All messages have been seen. Press any key...")
            caller.send(b" ")
            caller.expect(b"Quit Game")

            # ALT-C: both sides type, ESC on the local keyboard ends the chat.
            local.send("\x1bc")
            caller.expect(b"Chat mode enabled. ESC exits.")
            caller.send(b"amen")
            local.expect_exact("amen")
            local.send("hallelujah")
            caller.expect(b"hallelujah")
            local.send("\x1b")

            # ALT-D: the caller is told to wait, the sysop gets a shell. The
            # keyboard may read it with the ESC before it: ESC ESC d is still
            # ESC, then ALT-D.
            local.send("\x1bd")
            caller.expect(b"Sysop dropping to Dos, please stand-by....")
            local.expect_exact("sysop$ ")
            local.send("echo shell-$((6*7))\r")
            local.expect_exact("shell-42")
            local.send("exit\r")

            # The line is open again once the sysop's screen is back: the
            # visit goes on and ends normally.
            local.expect_exact("\x1b[?1049l")
            caller.send(b"x")
            caller.expect(b"Press any key to return to BBS.....")
            local.expect_exact("Your time is up for today.")  # the sysop's screen mirrors again
            caller.send(b" ")
            caller.expect(b"Returning you to ")
            local.expect(pexpect.EOF)
            reap(local)
            self.assertEqual(local.exitstatus, 0)
            self.assertEqual(game.players()[0]["handle"], "Friar Key")


if __name__ == "__main__":
    unittest.main()
