#!/usr/bin/env python3
"""A player hires a whore against a rival; the rival's next visit shows who
did it, and the losses are in the rival's record on disk.

Three local visits of the real door in one game folder: the victim enrols
and leaves, the attacker (given money for the dearest whore) sabotages the
victim until it works, and the victim comes back to read the news.
"""

import unittest

from e2e_common import (ENTER, PLAYER_SIZE, GameFolder, arrive, encode_real48, enrol, enter, leave,
                        messages, to_street)

SEED = 4242


def set_cash(game, slot, dollars):
    data = bytearray(game.read("player.dat"))
    offset = PLAYER_SIZE * (slot - 1) + 80
    data[offset:offset + 6] = encode_real48(dollars)
    (game.path / "player.dat").write_bytes(bytes(data))


def recipients(game):
    return [recipient for recipient, _ in messages(game)]


class Sabotage(unittest.TestCase):
    def test_the_rival_loses_and_reads_who_did_it(self):
        with GameFolder() as game:
            # The victim enrols (slot 1), then the attacker (slot 2), who
            # then gets money for the dearest whore.
            enrol(self, game, "VERA VICTIM", "Sister Vera")
            enrol(self, game, "ANTON ATTACK", "Brother Anton")
            set_cash(game, 2, 100000)

            child = enter(game, "ANTON ATTACK", 1, seed=SEED)
            child.send("I")
            attempts = 0
            while True:
                attempts += 1
                self.assertLessEqual(attempts, 8, "eight hired whores in a row were nabbed")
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
            child.expect_exact("]-Quit Game")
            leave(self, child)

            players = game.players()
            vera, anton = players[0], players[1]
            self.assertEqual((anton["cash"], anton["dailyTime"]),
                             (100000 - 10500 * attempts, 1000 - 15 * attempts),
                             f"the attacker paid wrongly after {attempts} attempts")
            # The victim started with $1500: the first success takes it all.
            self.assertEqual((vera["cash"], vera["scandals"], vera["righteousness"]), (0, 10, 100))
            self.assertEqual(recipients(game).count(1), 1, "one message for the victim")

            # The victim's next visit shows the message and frees its slot.
            child = arrive(game, "VERA VICTIM", 1, seed=SEED)
            child.expect("Brother Anton sabotaged you. Check your stats for losses")
            child.expect(" Press a key...")
            child.send(" ")
            to_street(child)
            leave(self, child)
            self.assertNotIn(1, recipients(game), "the victim's message was freed after it was read")


if __name__ == "__main__":
    unittest.main()
