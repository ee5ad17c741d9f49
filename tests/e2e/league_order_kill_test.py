#!/usr/bin/env python3
"""An order to another board of the league, in the real door's save: paid
and sent once, or neither, whatever step of the save the door is killed at.

Two boards, the hub H and member B, in a league whose mail is carried by
hand (no mailer: nothing here is about the mail). A caller on H spies on
B's player: the spy costs time, and its notice is an order for B in H's
league box. The door stops itself at a chosen step of its save
(PEWQ_COMMIT_STOP_AT), is killed there, and pewleague scan runs next: it
finishes or forgets the door's set and takes the box into the league."""

import os
import signal
import sqlite3
import subprocess
import unittest

import league_common as lc
from e2e_common import ENTER, PLAYER_SIZE, STATE_FILES, enter, finish, program, reap, test_env

# The visit changes the caller's record and fills the box, as one set.
CHANGED = ("player.dat", "pewq.lbx")
STEPS = ([f"{what} {name}" for name in CHANGED for what in ("created", "partial", "written")] +
         ["journal written"] + [f"flushed {name}" for name in CHANGED + ("pewq.jnl",)] +
         ["journal renamed", "journal in place"] + [f"renamed {name}" for name in CHANGED] +
         ["folder synced", "journal removed"])
FIRST_NEW = STEPS.index("journal renamed")
SPY = 2  # an order's kind: a spy's notice


def pewedit(board, *args):
    result = subprocess.run([program("pewedit"), "--game", str(board.game.path), *args],
                            capture_output=True, text=True, env=test_env(), timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"pewedit {args}: {result.stderr}")


def league_of_two():
    """H (the hub) and B, welcomed, B's player Sister Bee known on H."""
    h = lc.Board("H", 1, "Hub BBS")
    b = lc.Board("B", 3, "Member B")
    try:
        hub_key = h.league("create", "--league", "77", "--name", "Pew League", "--address",
                           h.address, "--outbound", str(h.outbound), "--inbound", str(h.inbound),
                           "--bbs", h.bbs).stdout.split()[-1]
        b_key = b.league("keygen").stdout.split()[-1]
        b.league("join", "--league", "77", "--node", "3", "--address", b.address, "--hub",
                 h.address, "--hub-key", hub_key, "--outbound", str(b.outbound), "--inbound",
                 str(b.inbound))
        h.league("node", "add", "3", "--address", b.address, "--bbs", b.bbs, "--key", b_key)
        lc.exchange_by_hand([h, b])
        pewedit(b, "set", "2", "realName=Bea Bee", "handle=Sister Bee", "cash=4000")
        lc.exchange_by_hand([h, b])
    except BaseException:
        h.close()
        b.close()
        raise
    return h, b


def spy_visit(test, h, stop_at=None, while_in_report=None):
    """Pastor Me spies on Sister Bee of Member B and quits. With stop_at the
    door is killed at that step of its save; returns whether it stopped
    there."""
    extra = {"PEWQ_COMMIT_STOP_AT": stop_at} if stop_at else {}
    child = enter(h.game, "Pastor Me", 1, **extra)
    child.send("g")
    child.expect_exact("51) Sister Bee (Member B)")
    child.send("51" + ENTER)
    child.expect_exact("As Member B reported on league day 1.")
    child.expect_exact("Press any key...")
    if while_in_report:
        while_in_report()
    child.send(" ")
    child.expect_exact("]-Quit Game")
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    if stop_at is None:
        if while_in_report:
            child.expect_exact("of this visit could be saved.")
            child.expect_exact("Press any key to return to BBS")
            child.send(" ")
        child.expect_exact("Returning you to ")
        test.assertEqual(finish(child), 0)
        return True
    _, status = os.waitpid(child.pid, os.WUNTRACED)
    stopped = os.WIFSTOPPED(status)
    os.kill(child.pid, signal.SIGKILL)
    reap(child)
    return stopped


def snapshot(board):
    """The game folder's own files (the state files, the box, the league's
    database): what a restore puts back."""
    return {p.name: p.read_bytes() for p in board.game.path.iterdir() if p.is_file()}


def restore(board, files):
    for p in board.game.path.iterdir():
        if p.is_file() and p.name not in files:
            p.unlink()
    for name, data in files.items():
        (board.game.path / name).write_bytes(data)
    for p in list((board.game.path / "league" / "spool").glob("*")) + list(
            board.outbound.rglob("*.flo")):
        p.unlink()


def orders_made(board):
    db = sqlite3.connect(board.game.path / "pewleague.db")
    try:
        return db.execute("SELECT count(*) FROM orders").fetchone()[0]
    finally:
        db.close()


def orders_sent(board):
    return [lc.decode_order(body)
            for body in lc.records_in(board.game.path / "league" / "spool", 16)]


class AnOrderInTheDoorsSave(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.h, cls.b = league_of_two()
        # Pastor Me enrols on H; his next visit spies.
        child = enter(cls.h.game, "Pastor Me", 1, "Pastor Me")
        child.send("x")
        child.expect_exact("Press any key to return to BBS.....")
        child.send(" ")
        child.expect_exact("Returning you to ")
        if finish(child) != 0:
            raise AssertionError("the enrolment ended with an error")
        cls.saved = snapshot(cls.h)

    @classmethod
    def tearDownClass(cls):
        cls.h.close()
        cls.b.close()

    def time_left(self):
        return self.h.game.players()[0]["dailyTime"]

    def scan_twice(self):
        for _ in range(2):
            self.h.league("scan")
        self.assertEqual(self.h.json("status", "--json")["play"]["inBox"], 0, "the box emptied")

    def test_paid_and_sent_once(self):
        restore(self.h, self.saved)
        before = self.time_left()
        old_files = {n: self.saved[n] for n in STATE_FILES}
        self.assertTrue(spy_visit(self, self.h))
        changed = {n for n in STATE_FILES if self.h.game.read(n) != old_files[n]}
        self.assertEqual(changed, {"player.dat"}, "the steps below assume it")
        self.assertLess(self.time_left(), before)
        self.scan_twice()
        self.assertEqual(orders_made(self.h), 1)
        (order,) = orders_sent(self.h)
        self.assertEqual((order["kind"], order["fromHandle"], order["toSlot"], order["toHandle"]),
                         (SPY, "Pastor Me", 2, "Sister Bee"))

    def test_killed_at_every_step_of_the_save(self):
        restore(self.h, self.saved)
        before = self.time_left()
        self.assertTrue(spy_visit(self, self.h))
        after = self.time_left()
        for k, step in enumerate(STEPS):
            with self.subTest(step=step):
                restore(self.h, self.saved)
                self.assertTrue(spy_visit(self, self.h, stop_at=step),
                                f"the door never reached {step}")
                self.scan_twice()
                new = k >= FIRST_NEW
                self.assertEqual(self.time_left(), after if new else before)
                self.assertEqual(orders_made(self.h), 1 if new else 0)
                self.assertEqual(len(orders_sent(self.h)), 1 if new else 0)

    def test_a_visit_not_saved_sends_nothing(self):
        restore(self.h, self.saved)
        # The player's slot empties while he reads the report (pewedit waits
        # for the visit; a sysop's backup put back does not): the visit is
        # lost as to a hang-up, its order with it.
        def empty_slot_1():
            data = bytearray(self.h.game.read("player.dat"))
            data[:PLAYER_SIZE] = bytes(PLAYER_SIZE)
            (self.h.game.path / "player.dat").write_bytes(bytes(data))

        self.assertTrue(spy_visit(self, self.h, while_in_report=empty_slot_1))
        self.scan_twice()
        self.assertEqual(self.h.game.players()[0]["handle"], "")
        self.assertEqual(orders_made(self.h), 0)
        self.assertEqual(orders_sent(self.h), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
