#!/usr/bin/env python3
"""A league of three boards over real mail: a hub and two members, each a
game folder with its own binkd daemon on a loopback port.

A caller visits member A in the real door and moves to street 12; after
scan, poll and toss on each board, member B's standings show A's player on
street 12, and so does the league screen of B's door. Then the faults,
through the same programs: a packet copied into the inbound twice, one
lost in transit, two swapped, packets of another league, of a stale game,
signed by the wrong key and truncated, and the hub down for a while.
Then play between the boards: a whore, a spy and a letter from a caller
on A to a player of B who is playing at that moment, the outcome back on A;
the league's next game while a caller plays on A, with a packet of the old
game set aside; and a win on B announced on every board.
"""

import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import league_common as lc
from e2e_common import ENTER, arrive, enter, finish, log_on, messages, program, test_env


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def pewedit(board, *args):
    result = subprocess.run([program("pewedit"), "--game", str(board.game.path), *args],
                            capture_output=True, text=True, env=test_env(), timeout=60)
    check(result.returncode == 0, f"pewedit {args}: {result.stderr}")


def player(board, of, handle):
    """A player of board `of` in board's league standings."""
    for p in board.json("standings", "--json")["players"]:
        if p["node"] == of.node and p["handle"] == handle:
            return p
    return None


def aside_reasons(board):
    return [a["reason"] for a in board.json("status", "--json")["aside"]]


def spool(board):
    return sorted((board.game.path / "league" / "spool").glob("*.pwl"))


def visit_moving_to_street(board, name, handle, street):
    child = enter(board.game, name, 1, handle)
    child.send("c")
    child.expect_exact("Move to which street? (1 - 99)")
    child.send(f"{street}{ENTER}")
    child.expect_exact("]-Quit Game")
    leave_street(child)


def set_up(hub, a, b):
    hub.write_config([a, b])
    a.write_config([hub])
    b.write_config([hub])
    for board in (hub, a, b):
        board.start()
    hub_key = hub.league("create", "--league", "77", "--name", "Pew League", "--address",
                         hub.address, "--outbound", str(hub.outbound), "--inbound",
                         str(hub.inbound), "--bbs", hub.bbs).stdout.split()[-1]
    for member in (a, b):
        member.public_key = member.league("keygen").stdout.split()[-1]
        member.league("join", "--league", "77", "--node", str(member.node), "--address",
                      member.address, "--hub", hub.address, "--hub-key", hub_key, "--outbound",
                      str(member.outbound), "--inbound", str(member.inbound))
        hub.league("node", "add", str(member.node), "--address", member.address, "--bbs",
                   member.bbs, "--key", member.public_key)
    lc.exchange([hub, a, b])
    for member in (a, b):
        status = member.json("status", "--json")
        check(status["welcomed"] and not status["problems"], f"{member.name}: {status}")


def standings_cross_boards(hub, a, b):
    visit_moving_to_street(a, "Emma Tester", "Sister Emma", 12)
    lc.exchange([hub, a, b])
    emma = player(b, a, "Sister Emma")
    check(emma is not None, f"B's standings lack A's player: {b.json('standings', '--json')}")
    check(emma["street"] == 12 and emma["board"] == "Member A", f"on B: {emma}")
    check(emma["cash"] == 1500, f"on B: {emma}")
    # The hub's relaying is acknowledged too: nothing waits anywhere.
    lc.exchange([hub, a, b])
    for board in (hub, a, b):
        status = board.json("status", "--json")
        check(not status["waiting"] and not status["held"], f"{board.name}: {status}")
    bulletin = (b.game.path / "Pewl.blt").read_bytes().decode("cp437")
    check("Sister Emma" in bulletin and "Member A" in bulletin, bulletin)

    # B's door: the league's standings from the street menu.
    child = enter(b.game, "Bob Bee", 1, "Brother Bee")
    check("]-League standings" in child.before, f"B's street menu: {child.before!r}")
    child.send("k")
    child.expect_exact("Press any key...")
    screen = re.sub(r"\x1b\[[0-9;]*m", "", child.before)
    check("Standings of the Pew League, league day 1" in screen, screen)
    check(re.search(r"Sister Emma +of Member A +at 12nd  \$ +1500\r\n", screen), screen)
    child.send(" ")
    child.expect_exact("]-Quit Game")
    leave_street(child)


def duplicate_applied_once(hub, a, b):
    # A new player makes a news line: it must reach B once.
    pewedit(a, "set", "2", "realName=Bob Other", "handle=Brother Dup", "cash=5000")
    a.league("scan")
    (packet,) = spool(a)
    # A copy already there, under the name binkd gives a second arrival.
    shutil.copy(packet, hub.inbound / (packet.name + ".1"))
    a.poll()
    lc.wait_until("binkd's copy", lambda: (hub.inbound / packet.name).exists())
    hub.league("toss")
    check(sum(r.startswith("duplicate:") for r in aside_reasons(hub)) == 1, aside_reasons(hub))
    lc.exchange([hub, a, b])
    news = [n["text"] for n in b.json("standings", "--json")["news"]]
    check(news.count("Brother Dup took up preaching on Member A.") == 1, news)
    check(player(b, a, "Brother Dup")["cash"] == 5000, "B has the new player")


def lost_in_transit_is_resent(hub, a, b):
    pewedit(a, "set", "2", "cash=6000")
    a.league("scan")
    for f in spool(a) + list(a.outbound.rglob("*.flo")):
        f.unlink()
    for _ in range(2):
        a.league("scan")
        check(not spool(a), "sent again before three scans")
    a.league("scan")  # the third scan without an acknowledgement
    check(len(spool(a)) == 1, "sent again at the third scan")
    lc.exchange([hub, a, b])
    check(player(b, a, "Brother Dup")["cash"] == 6000, "the resent packet arrived")
    check(not a.json("status", "--json")["waiting"], "acknowledged")


def swapped_applied_in_order(hub, a, b):
    held = Path(tempfile.mkdtemp(prefix="pewq-transit-"))
    try:
        for cash in (7000, 7100):
            pewedit(a, "set", "2", f"cash={cash}")
            a.league("scan")
            for f in spool(a):
                shutil.move(f, held / f"{cash}.pwl")
            for f in a.outbound.rglob("*.flo"):
                f.unlink()
        shutil.copy(held / "7100.pwl", hub.inbound / "late.pwl")
        hub.league("toss")
        status = hub.json("status", "--json")
        check(status["held"] and status["held"][0]["origin"] == 2, f"held: {status['held']}")
        check(player(hub, a, "Brother Dup")["cash"] == 6000, "nothing applied out of order")
        shutil.copy(held / "7000.pwl", hub.inbound / "early.pwl")
        hub.league("toss")
        check(not hub.json("status", "--json")["held"], "the gap filled")
        check(player(hub, a, "Brother Dup")["cash"] == 7100, "both applied, in order")
    finally:
        shutil.rmtree(held)
    lc.exchange([hub, a, b])
    check(player(b, a, "Brother Dup")["cash"] == 7100, "B too")


def strangers_set_aside(hub, a, b):
    game_id = int(hub.json("status", "--json")["gameId"], 16)
    stranger = lc.Ed25519PrivateKey.generate()
    from cryptography.hazmat.primitives import serialization
    stranger_seed = stranger.private_bytes(serialization.Encoding.Raw,
                                           serialization.PrivateFormat.Raw,
                                           serialization.NoEncryption())
    record = lc.standings_record([{"slot": 1, "handle": "Intruder", "street": 99, "cash": 1e6}])
    crafted = {
        "other.pwl": lc.encode(stranger_seed, 78, game_id, 2, 50, [record]),
        "stale.pwl": lc.encode(a.secret_key(), 77, game_id ^ 1, 2, 50, [record]),
        "forged.pwl": lc.encode(stranger_seed, 77, game_id, 2, 50, [record]),
        "cut.pwl": lc.encode(a.secret_key(), 77, game_id, 2, 50, [record])[:-20],
    }
    before = len(aside_reasons(hub))
    for name, data in crafted.items():
        (hub.inbound / name).write_bytes(data)
    hub.league("toss")
    reasons = aside_reasons(hub)[: len(aside_reasons(hub)) - before]
    for expected in ("another league (78", "stale game id", "bad signature", "damaged: it"):
        check(any(r.startswith(expected) for r in reasons), f"{expected!r} in {reasons}")
    check(not list(hub.inbound.iterdir()), "the inbound is empty")
    kept = list((hub.game.path / "league" / "aside").iterdir())
    check(len(kept) >= 4, f"kept aside: {kept}")
    check(all(p["handle"] != "Intruder" for p in hub.json("standings", "--json")["players"]),
          "nothing of theirs applied")


def readable_from_the_document(hub, a, b):
    """What pewleague writes, read by the second implementation."""
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
    pewedit(a, "set", "2", "cash=7200.25")
    a.league("scan")
    (packet,) = spool(a)
    p = lc.decode_header(packet.read_bytes())
    check(p["version"] == 1 and p["flags"] == 0 and p["league"] == 77, f"{p}")
    check(p["origin"] == 2 and p["destination"] == 0 and p["sequence"] > 1, f"{p}")
    check(p["settings"] == lc.settings_hash("general"), "the settings hash")
    check(any(node == 1 for node, _ in p["acks"]), f"acknowledges the hub: {p['acks']}")
    Ed25519PublicKey.from_public_bytes(bytes.fromhex(a.public_key)).verify(p["signature"],
                                                                           p["signed"])
    (standings,) = [body for rtype, _, body in p["records"] if rtype == 1]
    dup = [x for x in lc.decode_standings(standings) if x["handle"] == "Brother Dup"]
    check(dup and dup[0]["cash"] == 7200.25 and dup[0]["slot"] == 2, f"{dup}")
    lc.exchange([hub, a, b])


def hub_down_nothing_lost(hub, a, b):
    hub.stop()
    pewedit(a, "set", "2", "cash=8000")
    for _ in range(5):
        a.league("scan")
        a.poll()  # the hub does not answer; binkd keeps the flow file
    waiting = a.json("status", "--json")["waiting"]
    check(len(waiting) == 1 and waiting[0]["peer"] == 1 and waiting[0]["packets"] == 1,
          f"A says what waits: {waiting}")
    flows = list(a.outbound.rglob("*.flo"))
    check(len(flows) == 1, f"one flow file: {flows}")
    lines = flows[0].read_text().splitlines()
    check(len(lines) == len(set(lines)) == 1, f"the copy is named once: {lines}")
    text = a.league("status").stdout
    check("to node 1: 1 packets since" in text, text)
    hub.start()
    lc.exchange([hub, a, b], rounds=3)
    check(player(b, a, "Brother Dup")["cash"] == 8000, "nothing lost")
    check(not a.json("status", "--json")["waiting"], "acknowledged after the hub came back")


def read_messages(child):
    """From the login's messages to the street menu; returns the messages."""
    seen = []
    while child.expect_exact([" Press a key...",
                              "All messages have been seen. Press any key..."]) == 0:
        lines = re.sub(r"\x1b\[[0-9;]*m", "", child.before).split("\r\n")
        seen.append([line for line in lines if line.strip()][-1].strip())
        child.send(" ")
    child.send(" ")
    child.expect_exact("]-Quit Game")
    return seen


def number_of(child, entry):
    """The number a rival list gives entry ("Brother Bee (Member B)")."""
    child.expect(r"(\d+)\) " + re.escape(entry) + "\r\n")
    return child.match.group(1)


def play_across_boards(hub, a, b):
    """Sister Emma on A hires a whore against Brother Bee of B, spies on him
    and writes to him, while Bee himself is playing on B."""
    pewedit(a, "set", "1", "cash=100000")
    pewedit(b, "set", "1", "cash=50000", "members=40")
    lc.exchange([hub, a, b])
    bee = enter(b.game, "Bob Bee", 1)

    emma = enter(a.game, "Emma Tester", 1)
    emma.send("i")
    emma.expect(r"\] Exit whorehouse")
    emma.send("b")
    emma.expect_exact("Which Player would you like to sabotage?")
    emma.send(number_of(emma, "Brother Bee (Member B)") + ENTER)
    emma.expect(r"10\.  Diva +\$10500")
    emma.send("10" + ENTER)
    emma.expect_exact("She is on her way to Member B.")
    emma.expect_exact("Press any key to continue....")
    emma.send(" ")
    emma.expect(r"\] Exit whorehouse")
    emma.send("x")
    emma.expect_exact("]-Quit Game")
    emma.send("g")
    emma.expect_exact("Which player would you like to spy on?")
    emma.send(number_of(emma, "Brother Bee (Member B)") + ENTER)
    emma.expect(r"Cash on hand \$(\x1b\[[0-9;]*m)*50000")
    emma.expect_exact("Press any key...")
    emma.send(" ")
    emma.expect_exact("]-Quit Game")
    emma.send("l")
    emma.expect_exact("Which preacher of another board would you like to write to?")
    number = number_of(emma, "Brother Bee (Member B)")
    emma.expect_exact("Enter the # of the preacher you want to write to: ")
    emma.send(number + ENTER)
    emma.expect_exact("one line:")
    emma.send("Repent, brother!" + ENTER)
    emma.expect_exact("Your letter is on its way to Member B.")
    emma.send(" ")
    emma.expect_exact("]-Quit Game")
    leave_street(emma)
    emma_on_a = a.game.players()[0]
    check(emma_on_a["cash"] == 100000 - 10500, f"the fee, paid once: {emma_on_a}")

    # The mail moves while Bee plays; B's draw is fixed: a scandal.
    os.environ["PEWQ_RANDOM_SEED"] = "1"
    try:
        lc.exchange([hub, a, b])
    finally:
        del os.environ["PEWQ_RANDOM_SEED"]
    on_b = b.game.players()[0]
    check((on_b["scandals"], on_b["cash"], on_b["members"]) == (10, 40000, 30),
          f"B's files hold the scandal and the losses: {on_b}")
    expected = ["Sister Emma of Member A sabotaged you.", "Check your stats for losses",
                "Sister Emma of Member A spied on you.", "Sister Emma of Member A writes:",
                "Repent, brother!"]
    check(sorted(t for r, t in messages(b.game) if r == 1) == sorted(expected),
          f"B's messages: {messages(b.game)}")

    # Bee moves and quits: his move and the league's changes, both.
    bee.send("c")
    bee.expect_exact("Move to which street? (1 - 99)")
    bee.send("33" + ENTER)
    bee.expect_exact("You are at 33rd and Shaz Blvd.")
    leave_street(bee)
    on_b = b.game.players()[0]
    check((on_b["street"], on_b["scandals"], on_b["cash"]) == (33, 10, 40000), f"{on_b}")
    bee = arrive(b.game, "Bob Bee", 1)
    seen = read_messages(bee)
    check(seen == expected, f"Bee reads: {seen}")
    leave_street(bee)

    # The result goes back; Emma reads it at her next visit.
    lc.exchange([hub, a, b])
    emma = arrive(a.game, "Emma Tester", 1)
    seen = read_messages(emma)
    check(seen == ["Oh man what a scandal!!!  Headline news!!",
                   "Brother Bee of Member B was caught with your whore"], f"Emma reads: {seen}")
    leave_street(emma)
    for board in (a, b):
        play = board.json("status", "--json")["play"]
        check(play["awaitingResult"] == 0 and play["notYetApplied"] == 0 and play["inBox"] == 0,
              f"{board.name}: nothing waits: {play}")


def win_on_b(hub, a, b):
    """In the new game, God finds Brother Bee of B worthy: B claims the win,
    the hub decides it when its next league day begins, and A's callers are
    told."""
    pewedit(b, "set", "1", "realName=Bob Bee", "handle=Brother Bee")
    pewedit(a, "set", "1", "realName=Emma Tester", "handle=Sister Emma")
    dpi = bytearray(b.game.read("pewq.dpi"))
    struct.pack_into("<h", dpi, 0, 69)  # slot 1's win mark
    (b.game.path / "pewq.dpi").write_bytes(bytes(dpi))
    lc.exchange([hub, a, b])
    claims = hub.json("status", "--json")["play"]["claims"]
    check([(c["node"], c["handle"]) for c in claims] == [(3, "Brother Bee")], f"{claims}")
    check(hub.json("status", "--json")["play"]["winner"] is None, "decided once the day is over")
    os.environ["PEWQ_LEAGUE_DATE"] = (datetime.date.today() + datetime.timedelta(days=1)).isoformat()
    try:
        lc.exchange([hub, a, b])
    finally:
        del os.environ["PEWQ_LEAGUE_DATE"]
    for board in (hub, a, b):
        winner = board.json("status", "--json")["play"]["winner"]
        check(winner and (winner["handle"], winner["board"]) == ("Brother Bee", "Member B"),
              f"{board.name}: {winner}")
    emma = a.game.spawn("pewquest", ["/L", "/N1"])
    log_on(emma, "Emma Tester")
    emma.expect_exact("Congratulations to  Reverend Brother Bee of Member B")
    emma.expect_exact("All messages have been seen. Press any key...")
    emma.send(" ")
    emma.expect_exact("Returning you to ")
    check(finish(emma) == 0, "the door ended with an error")


def handles(board):
    return [p["handle"] for p in board.game.players() if p["handle"].strip()]


def reset_while_playing(hub, a, b):
    """The hub starts the league's next game while Emma plays on A: A starts
    anew once she has left; a packet A made in the old game is set aside."""
    emma = enter(a.game, "Emma Tester", 1)
    pewedit(a, "set", "2", "cash=9000")
    a.league("scan")
    (old,) = spool(a)
    old_bytes = old.read_bytes()
    old.unlink()
    for f in a.outbound.rglob("*.flo"):
        f.unlink()
    out = hub.league("reset").stdout
    check("goes to every board with the next scan" in out, out)
    (hub.inbound / "oldgame.pwl").write_bytes(old_bytes)
    hub.league("toss")
    check(any(r.startswith("of an earlier league game") for r in aside_reasons(hub)),
          f"the old game's packet: {aside_reasons(hub)}")

    lc.exchange([hub, a, b])
    game = hub.json("status", "--json")["gameId"]
    check(a.json("status", "--json")["play"]["resetDue"], "A waits for Emma")
    check(a.game.players()[0]["handle"] == "Sister Emma", "A's game untouched while she plays")
    check(not handles(b), f"B, where nobody plays, started anew: {handles(b)}")
    leave_street(emma)
    check(a.game.players()[0]["cash"] == 100000 - 10500, "her visit was saved in the old game")
    a.league("toss")
    check(not a.json("status", "--json")["play"]["resetDue"], "A's new game began")
    check(not handles(a), f"A started anew: {handles(a)}")
    lc.exchange([hub, a, b])
    for board in (hub, a, b):
        status = board.json("status", "--json")
        check(status["gameId"] == game and not status["held"], f"{board.name}: {status}")
    check(not [p for p in b.json("standings", "--json")["players"] if p["node"] == a.node],
          "A's old players are gone from B's standings")


def leave_street(child):
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    child.expect_exact("Returning you to ")
    check(finish(child) == 0, "the door ended with an error")


def main():
    boards = []
    try:
        hub = lc.Board("hub", 1, "Hub BBS")
        boards.append(hub)
        a = lc.Board("A", 2, "Member A")
        boards.append(a)
        b = lc.Board("B", 3, "Member B")
        boards.append(b)
        set_up(hub, a, b)
        for step in (standings_cross_boards, duplicate_applied_once, lost_in_transit_is_resent,
                     swapped_applied_in_order, strangers_set_aside, readable_from_the_document,
                     hub_down_nothing_lost, play_across_boards, reset_while_playing, win_on_b):
            step(hub, a, b)
            print(f"ok: {step.__name__}")
    except AssertionError as e:
        for board in boards:
            log = board.game.path / "pewleague.log"
            if log.exists():
                print(f"--- {board.name}'s pewleague.log\n{log.read_text()[-3000:]}", file=sys.stderr)
        sys.exit(f"FAILED: {e}")
    finally:
        for board in boards:
            board.close()


if __name__ == "__main__":
    main()
