#!/usr/bin/env python3
"""The sysop's editor on a game while a caller plays it.

The sysop adds two players and posts one of them a message; that player
calls (a local visit of the real door in a pseudo-terminal), is found by
name, reads the message and buys a $45 Martini at the bar. Meanwhile the sysop runs pewedit: the caller's
cash becomes 8000 and their street 5, another player's cash and street
change, and changing the caller's identity (realName, delete) is refused
with the node named. When the visit ends, player.dat holds the visit's own
changes on top of the sysop's: 8000 - 45 = 7955, street 5, and the other
player exactly as the sysop left them.
"""

import json
import struct
import subprocess
import sys

from e2e_common import PLAYER_SIZE, GameFolder, encode_real48, finish, log_on, program, test_env


def pewedit(game, *args):
    return subprocess.run([program("pewedit"), "--game", str(game.path), *args],
                          capture_output=True, text=True, env=test_env(), timeout=60)


def check(condition, what):
    if not condition:
        sys.exit("FAILED: " + what)


def expect_ok(result, what):
    check(result.returncode == 0, f"{what}: exit {result.returncode}, {result.stderr!r}")
    return result


def quit_visit(child):
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    child.expect_exact("Returning you to ")
    check(finish(child) == 0, "the door ended with an error")


def main():
    with GameFolder() as game:
        # The sysop adds two players by hand and leaves one a message. The
        # caller is found by the name as the BBS gives it.
        expect_ok(pewedit(game, "set", "1", "realName=Bob Other", "handle=Brother Bob"), "add Bob")
        expect_ok(pewedit(game, "set", "2", "realName=Emma Tester", "handle=Sister Emma"),
                  "add Emma")
        expect_ok(pewedit(game, "post", "2", "Welcome to the game, Sister!"), "post")
        child = game.spawn("pewquest", ["/L"], PEWQ_RANDOM_SEED=7)
        log_on(child, "Emma Tester")
        child.expect_exact("Welcome to the game, Sister!")
        child.expect_exact(" Press a key...")
        child.send(" ")
        child.expect_exact("All messages have been seen. Press any key...")
        child.send(" ")
        child.expect_exact("]-Quit Game")

        check(list(game.path.glob("pewq-visit.*")), "the visit holds a presence")

        # A Martini at the bar: $45.
        child.send("i")
        child.expect_exact("] Exit whorehouse")
        child.send("c")
        child.expect_exact("Please choose a drink or 0 to exit bar.")
        child.send("9\r")
        child.expect_exact("Please press a key to continue")
        child.send(" ")
        child.expect_exact("] Exit whorehouse")

        # The sysop, while the caller stands in the whorehouse.
        who = json.loads(expect_ok(pewedit(game, "who", "--json"), "who").stdout)
        check(len(who) == 1 and who[0]["slot"] == 2 and who[0]["handle"] == "Sister Emma",
              f"who lists the caller: {who}")
        node = who[0]["node"]
        result = expect_ok(pewedit(game, "set", "2", "cash=8000", "street=5"), "set the caller")
        check(f"is playing on node {node} now" in result.stderr, result.stderr)
        expect_ok(pewedit(game, "set", "1", "cash=250.75", "street=7"), "set Bob")
        bob_by_sysop = game.read("player.dat")[:PLAYER_SIZE]
        for args in (("set", "2", "realName=Someone Else"), ("delete", "2")):
            before = game.snapshot()
            result = pewedit(game, *args)
            check(result.returncode == 75, f"{args}: exit {result.returncode}")
            check(f"slot 2 (Sister Emma) is playing on node {node} now" in result.stderr,
                  result.stderr)
            check(game.snapshot() == before, f"{args} wrote nothing")

        child.send("x")
        child.expect_exact("]-Quit Game")
        quit_visit(child)

        data = game.read("player.dat")
        emma = data[PLAYER_SIZE:2 * PLAYER_SIZE]
        check(emma[0:31] == bytes([30]) + b"EMMA TESTER" + b" " * 19, "Emma's realName")
        check(emma[80:86] == encode_real48(8000 - 45), f"Emma's cash: {emma[80:86].hex()}")
        street, = struct.unpack_from("<h", emma, 64)
        check(street == 5, f"Emma's street: {street}")
        righteousness, _, _, drinks = struct.unpack_from("<4h", emma, 147)
        check(-134 <= righteousness <= 0, f"the Martini's righteousness: {righteousness}")
        check(drinks == 0, f"the drink is taken off at the visit's end: {drinks}")
        check(data[:PLAYER_SIZE] == bob_by_sysop, "Bob as the sysop left him")
        check(bob_by_sysop[80:86] == encode_real48(250.75), "Bob's cash")
        check(struct.unpack_from("<h", bob_by_sysop, 64) == (7,), "Bob's street")
        print("ok")
        return 0


if __name__ == "__main__":
    sys.exit(main())
