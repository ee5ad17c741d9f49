"""The sysop's programs while callers play: pewmaint's night runs at once and
the visits that end after it are saved onto the new day; pewsetup refuses to
start the game over under a caller's feet, and says so at once."""

import struct
import subprocess
import unittest

from e2e_common import (ENTER, PLAYER_SIZE, GameFolder, arrive, enrol, enter, leave, log_on, presences,
                        program, test_env)


def run(game, name, answer=None):
    return subprocess.run([program(name)], input=answer, text=True, cwd=game.path,
                          env=test_env(), capture_output=True, timeout=30)


def set_field(game, slot, offset, value):
    data = bytearray(game.read("player.dat"))
    struct.pack_into("<h", data, PLAYER_SIZE * (slot - 1) + offset, value)
    (game.path / "player.dat").write_bytes(bytes(data))


def set_days_away(game, slot, days):
    data = bytearray(game.read("pewq.daz"))
    struct.pack_into("<h", data, 2 * slot, days)
    (game.path / "pewq.daz").write_bytes(bytes(data))


def days_away(game, slot):
    return struct.unpack_from("<h", game.read("pewq.daz"), 2 * slot)[0]


DAILY_TIME = 149


class NightDuringVisits(unittest.TestCase):
    def test_a_visit_that_ends_after_the_night_is_saved_onto_the_new_day(self):
        with GameFolder() as game:
            enrol(self, game, "Vera Late", "Sister Vera")
            set_field(game, 1, DAILY_TIME, 300)
            vera = arrive(game, "Vera Late", 1)
            vera.expect_exact("All messages have been seen. Press any key...")
            vera.send(" ")
            vera.expect_exact("5:00 remaining...")
            vera.send("c")
            vera.expect_exact("Move to which street? (1 - 99)")
            vera.send("7" + ENTER)
            vera.expect_exact("4:55 remaining...")

            night = run(game, "pewmaint")
            self.assertEqual((night.returncode, night.stderr), (0, ""))
            self.assertIn("Sister Vera", game.read("Pewn.blt").decode("cp437"))
            self.assertEqual(game.players()[0]["dailyTime"], 1000)

            for left in ("4:52", "4:49", "4:46", "4:43", "4:40"):
                vera.send("b")
                vera.expect_exact("Press any key to continue...")
                vera.send(" ")
                vera.expect_exact(f"{left} remaining...")
            leave(self, vera)
            p = game.players()[0]
            self.assertEqual((p["dailyTime"], p["street"]), (980, 7))
            self.assertEqual(days_away(game, 1), 0)

    def test_a_night_that_would_delete_a_player_online_keeps_her(self):
        with GameFolder(purge_days=10) as game:
            enrol(self, game, "Vera Online", "Sister Vera")
            enrol(self, game, "Olaf Offline", "Brother Olaf")
            set_days_away(game, 1, 10)
            set_days_away(game, 2, 10)
            vera = enter(game, "Vera Online", 1)
            # A new caller is choosing a handle: his slot is reserved, not
            # yet in the files.
            ned = game.spawn("pewquest", ["/L", "/N2"])
            log_on(ned, "Ned Newcomer")
            ned.expect_exact("Please enter a handle > ")

            night = run(game, "pewmaint")
            self.assertEqual((night.returncode, night.stderr), (0, ""))
            names = [p["realName"].strip() for p in game.players()[:3]]
            self.assertEqual(names, ["VERA ONLINE", "", ""])  # Olaf is gone, Vera stays
            self.assertEqual(days_away(game, 1), 11)

            ned.send("Ned" + ENTER)
            ned.expect_exact("All messages have been seen. Press any key...")
            ned.send(" ")
            ned.expect_exact("]-Quit Game")
            vera.send("c")
            vera.expect_exact("Move to which street? (1 - 99)")
            vera.send("9" + ENTER)
            vera.expect_exact("You are at 9th and Shaz Blvd.")
            leave(self, vera)
            leave(self, ned)
            players = game.players()
            self.assertEqual([(p["realName"].strip(), p["street"]) for p in players[:3]],
                             [("VERA ONLINE", 9), ("", 1), ("NED NEWCOMER", 1)])
            self.assertEqual((days_away(game, 1), days_away(game, 3)), (0, 0))
            self.assertEqual(presences(game), [])


class SetupDuringAVisit(unittest.TestCase):
    def test_pewsetup_refuses_at_once_while_a_caller_plays(self):
        with GameFolder() as game:
            enrol(self, game, "Vera Playing", "Sister Vera")
            vera = enter(game, "Vera Playing", 3)
            before = game.snapshot()
            setup = run(game, "pewsetup", "30\n")
            self.assertEqual(setup.returncode, 75)
            self.assertIn("visits under way: node 3 (Sister Vera)", setup.stderr)
            self.assertEqual(game.snapshot(), before)
            leave(self, vera)

            setup = run(game, "pewsetup", "30\n")
            self.assertEqual((setup.returncode, setup.stderr), (0, ""))
            self.assertEqual(game.players()[0]["realName"], " " * 30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
