"""A whole visit of the real door in a terminal, in both editions: a new
caller enrols, moves, buys a church and quits, and player.dat holds exactly
that afterwards. A caller who hangs up in the middle of a visit leaves every
state file as it was."""

import io
import signal
import struct
import time
import unittest

import pexpect

from e2e_common import PLAYER_SIZE, GameFolder, encode_real48, finish, log_on

EDITIONS = ("pewquest", "pewquest-adult")


def enrol_and_reach_the_street(child, handle):
    child.expect("Please enter a handle(: | > )")
    child.send(handle + "\r")
    child.expect_exact("All messages have been seen. Press any key...")
    child.send(" ")
    child.expect_exact("16:40 remaining...")
    child.expect_exact("Quit Game")


class WholeVisit(unittest.TestCase):
    def test_enrol_move_buy_a_church_and_quit(self):
        for edition in EDITIONS:
            with self.subTest(edition=edition), GameFolder() as game:
                fresh = game.read("player.dat")
                child = game.spawn(edition, ["/L"])
                log_on(child, "Emma Tester")
                enrol_and_reach_the_street(child, "Sister Emma")

                child.send("c")
                child.expect_exact("Move to which street? (1 - 99)")
                child.send("3\r")
                child.expect_exact("16:35 remaining...")
                child.expect_exact("You are at 3rd and Shaz Blvd. You can:")
                child.expect_exact("Quit Game")

                child.send("a")
                child.expect_exact("to you? (Y/N)")
                child.send("y")
                child.expect_exact("What would you like to name it? (60 chars)")
                child.send("Holy Smoke\r")
                child.expect_exact("Holy Smoke ? (y/N) ")
                child.send("y")
                child.expect_exact("Church is now in business.")
                child.expect_exact("Press any key to continue...")
                child.send(" ")
                child.expect_exact("15:45 remaining...")
                child.expect_exact("Quit Game")

                child.send("x")
                child.expect_exact("Your time is up for today.")
                child.expect_exact("Press any key to return to BBS.....")
                child.send(" ")
                child.expect_exact("Returning you to ")
                child.expect_exact("The Test Pulpit BBS")
                self.assertEqual(finish(child), 0)

                data = game.read("player.dat")
                self.assertEqual(len(data), len(fresh))
                record = data[:PLAYER_SIZE]
                # Names: length byte and text; the rest of each field is what
                # the fresh slot held there.
                self.assertEqual(record[0:31], bytes([30]) + b"EMMA TESTER" + b" " * 19)
                self.assertEqual(record[31:62], bytes([11]) + b"Sister Emma" + fresh[43:62])
                numbers = struct.unpack_from("<9h", record, 62)
                # reserved, street, churchStreet, members, radio, tv,
                # bestItem, scandals, choir
                self.assertEqual(numbers, (0, 3, 3, 0, 0, 0, 0, 0, 0))
                self.assertEqual(record[80:86], encode_real48(1500 - 900))
                self.assertEqual(record[86:97], bytes([10]) + b"Holy Smoke")
                self.assertEqual(record[97:147], fresh[97:147])
                # righteousness +3 for the church, 1000 - 5 - 50 minutes, no
                # service under way, no drinks.
                self.assertEqual(struct.unpack_from("<4h", record, 147), (3, 945, 0, 0))
                self.assertEqual(data[PLAYER_SIZE:], fresh[PLAYER_SIZE:])
                daz = game.read("pewq.daz")
                self.assertEqual(struct.unpack_from("<2h", daz, 0), (30, 0))
                self.assertEqual(game.read("pewq.dpi"), bytes(200))


class Replay(unittest.TestCase):
    def visit(self, seed):
        """A visit whose literature draws show on the screen; returns what
        the caller saw from the instructions question on, and the files."""
        with GameFolder() as game:
            child = game.spawn("pewquest", ["/L"], PEWQ_RANDOM_SEED=seed)
            seen = io.StringIO()
            child.logfile_read = seen
            log_on(child, "Rita Replay")
            enrol_and_reach_the_street(child, "Rita")
            child.send("c")
            child.expect_exact("Move to which street? (1 - 99)")
            child.send("3\r")
            child.expect_exact("Quit Game")
            child.send("ay")
            child.expect_exact("(60 chars)")
            child.send("Echo Chamber\r")
            child.expect_exact(" ? (y/N) ")
            child.send("y")
            child.expect_exact("Press any key to continue...")
            child.send(" ")
            for _ in range(4):
                child.expect_exact("Quit Game")
                child.send("d")
                child.expect_exact("Press any key....")
                child.send(" ")
            child.expect_exact("Quit Game")
            child.send("x")
            child.expect_exact("Press any key to return to BBS.....")
            child.send(" ")
            self.assertEqual(finish(child), 0)
            text = seen.getvalue()
            return text[text.index("Would you like Instructions?"):], game.snapshot()

    def test_a_fixed_seed_replays_a_visit_byte_for_byte(self):
        first_screen, first_files = self.visit(11)
        self.assertIn("of them actually", first_screen)
        second_screen, second_files = self.visit(11)
        self.assertEqual(first_screen, second_screen)
        self.assertEqual(first_files, second_files)


class SecondNode(unittest.TestCase):
    def test_a_second_caller_waits_for_the_first_visit(self):
        with GameFolder() as game:
            first = game.spawn("pewquest", ["/L"])
            log_on(first, "First Node")
            enrol_and_reach_the_street(first, "Uno")

            second = game.spawn("pewquest", ["/L", "/N2"])
            second.expect_exact("Please enter your name below")
            second.send("Second Node\r")
            second.expect_exact("The game is being played on another node right now.")
            second.expect_exact("Please try again in a few minutes.")
            second.send(" ")
            second.expect_exact("Returning you to ")
            self.assertEqual(finish(second), 0)

            first.send("x")
            first.expect_exact("Press any key to return to BBS.....")
            first.send(" ")
            self.assertEqual(finish(first), 0)
            names = [p["realName"].strip() for p in game.players()]
            self.assertEqual(names[:2], ["FIRST NODE", ""])


class MissingFile(unittest.TestCase):
    def test_a_missing_state_file_is_named_and_nothing_is_written(self):
        with GameFolder() as game:
            (game.path / "pewq.dpi").unlink()
            before = {p.name: p.read_bytes() for p in game.path.iterdir() if p.name != "pewq.lck"}
            child = game.spawn("pewquest", ["/S"])
            child.expect_exact("The game cannot start: pewq.dpi is missing")
            child.expect_exact("Please inform the sysop.")
            # The operating system's "no such file" number, as DOS gave it.
            self.assertEqual(finish(child), 2)
            after = {p.name: p.read_bytes() for p in game.path.iterdir() if p.name != "pewq.lck"}
            self.assertEqual(after, before)


class HangUp(unittest.TestCase):
    def test_a_caller_gone_mid_visit_changes_no_file(self):
        for edition in EDITIONS:
            with self.subTest(edition=edition), GameFolder() as game:
                # A first visit enrols the player, so the second one finds
                # a record and messages to lose.
                child = game.spawn(edition, ["/L"])
                log_on(child, "Hank Hangup")
                enrol_and_reach_the_street(child, "Brother Hank")
                child.send("x")
                child.expect_exact("Press any key to return to BBS.....")
                child.send(" ")
                self.assertEqual(finish(child), 0)
                before = game.snapshot()

                for hang_up in ("signal", "close"):
                    child = game.spawn(edition, ["/L"])
                    log_on(child, "Hank Hangup")
                    child.expect_exact("All messages have been seen. Press any key...")
                    child.send(" ")
                    child.expect_exact("Quit Game")
                    child.send("c")
                    child.expect_exact("Move to which street? (1 - 99)")
                    child.send("42\r")
                    child.expect_exact("You are at 42nd and Shaz Blvd. You can:")
                    if hang_up == "signal":
                        child.kill(signal.SIGHUP)
                    else:
                        child.close(force=False)
                    deadline = time.monotonic() + 20
                    while child.isalive() and time.monotonic() < deadline:
                        time.sleep(0.05)
                    self.assertFalse(child.isalive(), hang_up)
                    self.assertEqual(game.snapshot(), before, hang_up)

                # The next visit goes on from the first one's save.
                child = game.spawn(edition, ["/L"])
                log_on(child, "Hank Hangup")
                child.expect_exact("All messages have been seen. Press any key...")
                child.send(" ")
                child.expect_exact("You are at 1st and Shaz Blvd. You can:")
                child.send("x")
                child.expect_exact("Press any key to return to BBS.....")
                child.send(" ")
                self.assertEqual(finish(child), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
