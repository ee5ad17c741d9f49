"""Several nodes playing one game at once: the real door, each copy in its own
terminal on the same game folder. Every finished visit must be in the files
afterwards, whatever the order in which the visits end."""

import struct
import unittest

from e2e_common import (ENTER, PLAYER_SIZE, GameFolder, arrive, encode_real48, enrol, enter,
                        leave, log_on, messages, presences, to_street)


def drink(child, choice):
    """From the street: one drink of the bar's list, back to the street."""
    child.send("i")
    child.expect_exact("] Exit whorehouse")
    child.send("c")
    child.expect_exact("Please choose a drink or 0 to exit bar.")
    child.send(f"{choice}{ENTER}")
    child.expect_exact("Please press a key to continue")
    child.send(" ")
    child.expect_exact("] Exit whorehouse")
    child.send("x")
    child.expect_exact("]-Quit Game")


def sabotage(test, child, victim_slot, victim_handle):
    """From the street: hires Diva against the victim until she succeeds;
    returns the number of hirings."""
    child.send("i")
    for attempt in range(1, 9):
        child.expect_exact("] Exit whorehouse")
        child.send("b")
        child.expect_exact(f"{victim_slot}) {victim_handle}")
        child.send(f"{victim_slot}{ENTER}")  # this edition reads the number without a prompt
        child.expect(r"10\.  Diva +\$10500")
        child.send("10" + ENTER)
        if child.expect(["Headline news!!", "got nabbed by the vice squad"]) == 0:
            child.expect_exact(" Press any key...")
            child.send(" ")
            child.expect_exact("] Exit whorehouse")
            child.send("x")
            child.expect_exact("]-Quit Game")
            return attempt
        child.expect_exact("Press any key to continue....")
        child.send(" ")
    test.fail("eight hired whores in a row were nabbed")


def set_player(game, slot, cash=None, members=None):
    data = bytearray(game.read("player.dat"))
    base = PLAYER_SIZE * (slot - 1)
    if cash is not None:
        data[base + 80:base + 86] = encode_real48(cash)
    if members is not None:
        struct.pack_into("<h", data, base + 68, members)
    (game.path / "player.dat").write_bytes(bytes(data))


class TwoCallers(unittest.TestCase):
    def test_a_whore_hired_against_a_caller_drinking_at_the_bar(self):
        """Whichever visit ends first, the files hold her drink, his fee,
        her losses and the one message to her, byte for byte the same."""
        results = {}
        for she_ends_first in (True, False):
            with self.subTest(she_ends_first=she_ends_first), GameFolder() as game:
                enrol(self, game, "Vera Victim", "Sister Vera")
                enrol(self, game, "Anton Attack", "Brother Anton")
                set_player(game, 1, cash=50000)
                set_player(game, 2, cash=100000)

                vera = enter(game, "Vera Victim", 1, seed=7)
                anton = enter(game, "Anton Attack", 2, seed=8)
                drink(vera, 2)
                attempts = sabotage(self, anton, 1, "Sister Vera")
                first, second = (vera, anton) if she_ends_first else (anton, vera)
                leave(self, first)
                leave(self, second)

                v, a = game.players()[:2]
                self.assertEqual(v["cash"], 50000 - 10 - 10000)
                self.assertEqual((v["scandals"], v["dailyTime"], v["drinks"]), (10, 975, 0))
                # She was at 0: the scandal raised her by 100, the drink took 0..29.
                self.assertTrue(71 <= v["righteousness"] <= 100, v["righteousness"])
                self.assertEqual(a["cash"], 100000 - 10500 * attempts)
                self.assertEqual(a["dailyTime"], 1000 - 15 * attempts)
                self.assertEqual(messages(game),
                                 [(1, "Brother Anton sabotaged you. Check your stats for losses")])
                self.assertEqual(presences(game), [])
                results[she_ends_first] = game.snapshot()
        self.assertEqual(results[True], results[False])

    def test_two_rivals_sabotage_the_same_player(self):
        with GameFolder() as game:
            enrol(self, game, "Vera Victim", "Sister Vera")
            enrol(self, game, "Anton Attack", "Brother Anton")
            enrol(self, game, "Boris Bane", "Brother Boris")
            set_player(game, 1, cash=50000, members=100)
            set_player(game, 2, cash=100000)
            set_player(game, 3, cash=100000)

            anton = enter(game, "Anton Attack", 1, seed=3)
            boris = enter(game, "Boris Bane", 2, seed=4)
            tries = [sabotage(self, anton, 1, "Sister Vera"),
                     sabotage(self, boris, 1, "Sister Vera")]
            leave(self, anton)
            leave(self, boris)

            v, a, b = game.players()[:3]
            self.assertEqual((v["cash"], v["members"], v["scandals"]), (30000, 80, 20))
            # Both saw her at 0 and raised her by 100: each visit's own change.
            self.assertEqual(v["righteousness"], 200)
            self.assertEqual((a["cash"], b["cash"]),
                             (100000 - 10500 * tries[0], 100000 - 10500 * tries[1]))
            self.assertEqual(messages(game),
                             [(1, "Brother Anton sabotaged you. Check your stats for losses"),
                              (1, "Brother Boris sabotaged you. Check your stats for losses")])

    def test_a_message_to_a_player_online_waits_for_her_next_visit(self):
        with GameFolder() as game:
            enrol(self, game, "Vera Victim", "Sister Vera")
            enrol(self, game, "Anton Spy", "Brother Anton")

            def spy(child):
                child.send("g")
                child.expect_exact("1) Sister Vera")
                child.send("1" + ENTER)
                child.expect_exact("Press any key...")
                child.send(" ")
                child.expect_exact("]-Quit Game")

            anton = enter(game, "Anton Spy", 2)
            spy(anton)
            leave(self, anton)

            # She reads the first report while he spies on her again.
            vera = arrive(game, "Vera Victim", 1)
            vera.expect_exact("Brother Anton spied on you.")
            vera.send(" ")
            to_street(vera)
            anton = enter(game, "Anton Spy", 2)
            spy(anton)
            leave(self, anton)
            leave(self, vera)
            self.assertEqual(messages(game), [(1, "Brother Anton spied on you.")])

            vera = arrive(game, "Vera Victim", 1)
            vera.expect_exact("Brother Anton spied on you.")
            vera.send(" ")
            vera.expect_exact("All messages have been seen. Press any key...")
            self.assertNotIn("spied on you", vera.before)
            vera.send(" ")
            vera.expect_exact("]-Quit Game")
            leave(self, vera)
            self.assertEqual(messages(game), [])

    def test_two_new_callers_enrol_at_the_same_moment(self):
        with GameFolder() as game:
            callers = []
            for node, name in ((1, "Ada First"), (2, "Bea Second")):
                child = game.spawn("pewquest", ["/L", f"/N{node}"])
                log_on(child, name)
                child.expect_exact("Please enter a handle > ")
                callers.append(child)
            # Both are asked for a handle before either has one.
            for child, handle in zip(reversed(callers), ("Bea", "Ada")):
                child.send(handle + ENTER)
                to_street(child)
            for child in callers:
                leave(self, child)
            players = game.players()
            self.assertEqual([(p["realName"].strip(), p["handle"]) for p in players[:3]],
                             [("ADA FIRST", "Ada"), ("BEA SECOND", "Bea"), ("", " " * 30)])


class EightCallers(unittest.TestCase):
    def test_eight_nodes_each_move_and_drink(self):
        with GameFolder() as game:
            callers = []
            for n in range(1, 9):
                child = game.spawn("pewquest", ["/L", f"/N{n}"], PEWQ_RANDOM_SEED=n)
                log_on(child, f"Caller Number{n}")
                child.expect_exact("Please enter a handle > ")
                callers.append(child)
            for n, child in enumerate(callers, 1):
                child.send(f"Preacher {n}{ENTER}")
                to_street(child)
            for n, child in enumerate(callers, 1):
                child.send("c")
                child.expect_exact("Move to which street? (1 - 99)")
                child.send(f"{10 + n}{ENTER}")
                child.expect_exact(f"You are at {10 + n}th and Shaz Blvd. You can:")
                child.expect_exact("]-Quit Game")
                drink(child, n + 1)
            for child in reversed(callers):
                leave(self, child)

            players = game.players()
            for n in range(1, 9):
                p = players[n - 1]
                self.assertEqual((p["realName"].strip(), p["handle"]),
                                 (f"CALLER NUMBER{n}", f"Preacher {n}"))
                self.assertEqual((p["street"], p["cash"], p["dailyTime"], p["drinks"]),
                                 (10 + n, 1500 - 5 * (n + 1), 1000 - 5 - 25, 0))
            self.assertEqual(players[8]["realName"], " " * 30)
            days = struct.unpack_from("<51h", game.read("pewq.daz"))
            self.assertEqual(days[1:10], (0,) * 9)
            self.assertEqual(messages(game), [])
            self.assertEqual(presences(game), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
