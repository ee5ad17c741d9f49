#!/usr/bin/env python3
"""A player hires a whore against a rival; the rival's next visit shows who
did it, and the losses are in the rival's record on disk.

Three local visits of the real door in one game folder: the victim enrols
and leaves, the attacker (given money for the dearest whore) sabotages the
victim until it works, and the victim comes back to read the news.
"""

import re
import struct
import sys

import pexpect

from e2e_common import GameFolder, PLAYER_SIZE, encode_real48, finish

ENTER = "\r"
SEED = 4242


def visit(game, name, handle=None, seed=SEED):
    """Logs in locally as name and stops at the first message-board line."""
    child = game.spawn("pewquest", ["/L"], PEWQ_RANDOM_SEED=seed)
    child.expect("leave blank for")
    child.send(name + ENTER)
    child.expect(r"Press any key to continue")
    child.send(" ")
    child.expect(r"Instructions\? \(Y/N\): ")
    child.send("N")
    if handle is not None:
        child.expect("Please enter a handle > ")
        child.send(handle + ENTER)
    child.expect("Since you were on last, these things happened...")
    return child


def leave(child):
    """From the street menu: quit, the closing screen, the goodbye."""
    child.expect(r"\]-Quit Game")
    child.send("X")
    child.expect("Your time is up for today")
    child.send(" ")
    child.expect("Returning you to ")
    code = finish(child)
    if code != 0:
        sys.exit(f"pewquest ended with {code}")


def set_cash(game, slot, dollars):
    data = bytearray(game.read("player.dat"))
    offset = PLAYER_SIZE * (slot - 1) + 80
    data[offset:offset + 6] = encode_real48(dollars)
    (game.path / "player.dat").write_bytes(bytes(data))


def main():
    with GameFolder() as game:
        # The victim enrols (slot 1) and goes home.
        child = visit(game, "VERA VICTIM", handle="Sister Vera")
        child.expect("All messages have been seen. Press any key...")
        child.send(" ")
        leave(child)

        # The attacker enrols (slot 2), then gets money for the dearest whore.
        child = visit(game, "ANTON ATTACK", handle="Brother Anton")
        child.expect("All messages have been seen. Press any key...")
        child.send(" ")
        leave(child)
        set_cash(game, 2, 100000)

        child = visit(game, "ANTON ATTACK")
        child.expect("All messages have been seen. Press any key...")
        child.send(" ")
        child.expect(r"\]-Visit the Whorehouse")
        child.send("I")
        attempts = 0
        while True:
            attempts += 1
            if attempts > 8:
                sys.exit("eight hired whores in a row were nabbed")
            child.expect(r"\] Exit whorehouse")
            child.send("B")
            child.expect("Which Player would you like to sabotage\\?")
            child.expect(r"1\) Sister Vera")
            child.send("1" + ENTER)  # this edition reads the number without a prompt
            child.expect(r"10\.  Diva +\$10500")
            child.send("10" + ENTER)
            outcome = child.expect(["Headline news!!", "got nabbed by the vice squad"])
            if outcome == 0:
                child.expect("Sister Vera Was caught in a hotel room with a local prostitute")
                child.expect(r"Its known he's lost at least \$10000")
                child.expect(" Press any key...")
                child.send(" ")
                break
            child.expect("Press any key to continue....")
            child.send(" ")
        child.expect(r"\] Exit whorehouse")
        child.send("X")
        leave(child)

        players = game.players()
        vera, anton = players[0], players[1]
        if anton["cash"] != 100000 - 10500 * attempts or anton["dailyTime"] != 1000 - 15 * attempts:
            sys.exit(f"attacker paid wrongly after {attempts} attempts: {anton}")
        # The victim started with $1500: the first success takes it all.
        if vera["cash"] != 0 or vera["scandals"] != 10 or vera["righteousness"] != 100:
            sys.exit(f"victim's record after the scandal: {vera}")
        board = game.read("msg.dat")
        posted = [struct.unpack_from("<h", board, 78 * k)[0] for k in range(400)]
        if posted.count(1) != 1:
            sys.exit(f"expected one message for the victim, found {posted.count(1)}")

        # The victim's next visit shows the message and frees its slot.
        child = visit(game, "VERA VICTIM")
        child.expect("Brother Anton sabotaged you. Check your stats for losses")
        child.expect(" Press a key...")
        child.send(" ")
        child.expect("All messages have been seen. Press any key...")
        child.send(" ")
        leave(child)
        board = game.read("msg.dat")
        if any(struct.unpack_from("<h", board, 78 * k)[0] == 1 for k in range(400)):
            sys.exit("the victim's message was not freed after it was read")
    print(f"ok: sabotage reached the rival after {attempts} hiring(s)")


if __name__ == "__main__":
    try:
        main()
    except pexpect.ExceptionPexpect as error:
        sys.exit(f"pexpect: {error}")
