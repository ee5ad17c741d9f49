"""What the caller-link runs share: the caller's end of a socket, a short
visit as a caller plays it, the drop files of the BBSes that hand the caller
over, and the checks made after a hang-up (the door gone at once, exit code
0, no state file written). Only loopback addresses are used."""

import select
import socket
import time

import pexpect

from e2e_common import STATE_FILES

# Seconds a door may take to notice a vanished caller and exit.
HANGUP_LIMIT = 1.0

LINK_CONFIG = """\
SYSOPFIRST Ann
SYSOPLAST Lee
BBSNAME The Test Pulpit BBS
STATUS OFF
"""


class Caller:
    """The caller's end of a socket: raw bytes, telnet commands and all."""

    def __init__(self, sock):
        self.sock = sock
        self.seen = b""

    def expect(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise AssertionError(f"caller never saw {text!r}; last bytes {self.seen[-300:]!r}")
            data = self.sock.recv(65536)
            if not data:
                raise AssertionError(f"line closed before {text!r}")
            self.seen += data
        self.seen = self.seen[self.seen.index(text) + len(text):]

    def send(self, data):
        self.sock.sendall(data)


def door32_sys(comm_type, handle, name="Tel Net"):
    return (f"{comm_type}\r\n{handle}\r\n38400\r\nTest BBS 1.0\r\n1\r\n{name}\r\nTN\r\n"
            "50\r\n60\r\n1\r\n1\r\n").encode()


def door_sys(port, name="Ser Ial"):
    lines = [""] * 20
    lines[0] = f"COM{port}:"
    lines[1] = lines[4] = "38400"
    lines[9] = name
    lines[14] = "50"
    lines[18] = "60"
    lines[19] = "GR"
    return "".join(line + "\r\n" for line in lines).encode()


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def reach_the_street(caller, handle):
    """From the title screen to the street menu of a new player."""
    caller.expect_exact(b"Press any key to continue.....")
    caller.send(b" ")
    caller.expect_exact(b"Would you like Instructions? (Y/N): ")
    caller.send(b"n")
    caller.expect(b"Please enter a handle(: | > )")
    caller.send(handle.encode() + b"\r")
    caller.expect_exact(b"All messages have been seen. Press any key...")
    caller.send(b" ")
    caller.expect_exact(b"Quit Game")


def quit_the_game(caller):
    caller.send(b"x")
    caller.expect_exact(b"Your time is up for today.")
    caller.expect_exact(b"Press any key to return to BBS.....")
    caller.send(b" ")
    caller.expect_exact(b"Returning you to ")
    caller.expect_exact(b"The Test Pulpit BBS")


def wait_until(predicate, limit):
    """Polls predicate until it holds; returns the seconds it took, or None."""
    start = time.monotonic()
    while time.monotonic() - start <= limit:
        if predicate():
            return time.monotonic() - start
        time.sleep(0.01)
    return None


def check_nothing_saved(test, game, before):
    after = game.snapshot()
    for name in STATE_FILES:
        test.assertEqual(after[name], before[name], f"{name} changed after a hang-up")


def drain(caller):
    """Reads what is left so a blocked writer is never the reason a door waits."""
    try:
        caller.read_nonblocking(65536, timeout=0.05)
    except (pexpect.TIMEOUT, pexpect.EOF):
        pass
