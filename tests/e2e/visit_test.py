"""A whole visit of the real door in a terminal, in both editions: a new
caller enrols, moves, buys a church and quits, and player.dat holds exactly
that afterwards. A caller who hangs up in the middle of a visit leaves every
state file as it was; a second node plays beside the first; a folder the
door may not write is found before the title."""

import errno
import io
import os
import shutil
import signal
import struct
import time
import unittest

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
    def test_a_second_caller_plays_beside_the_first(self):
        with GameFolder() as game:
            first = game.spawn("pewquest", ["/L"])
            log_on(first, "First Node")
            enrol_and_reach_the_street(first, "Uno")

            second = game.spawn("pewquest", ["/L", "/N2"])
            log_on(second, "Second Node")
            enrol_and_reach_the_street(second, "Dos")
            second.send("x")
            second.expect_exact("Press any key to return to BBS.....")
            second.send(" ")
            second.expect_exact("Returning you to ")
            self.assertEqual(finish(second), 0)

            first.send("x")
            first.expect_exact("Press any key to return to BBS.....")
            first.send(" ")
            self.assertEqual(finish(first), 0)
            names = [p["realName"].strip() for p in game.players()]
            self.assertEqual(names[:3], ["FIRST NODE", "SECOND NODE", ""])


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


class UnwritableFolder(unittest.TestCase):
    """A game folder the door may not write is named, with the system's
    reason, before the caller plays (the save at the end would fail)."""

    def test_the_folder_and_the_reason_are_named_before_the_title(self):
        ways = []
        if os.geteuid() != 0:
            ways.append(("Permission denied", errno.EACCES, self.read_only_mode))
        else:
            ways.append(("Permission denied", errno.EACCES, self.as_nobody))
            if shutil.which("unshare"):
                ways.append(("Read-only file system", errno.EROFS, self.read_only_mount))
        for reason, code, spawn in ways:
            with self.subTest(reason=reason), GameFolder() as game:
                folder = os.path.realpath(game.path)
                before = game.snapshot()
                child = spawn(game)
                index = child.expect_exact(["The game cannot start: " + folder +
                                            " cannot be written: " + reason + ".",
                                            "mount: "])
                if index == 1:
                    print(f"skipped: no read-only mount here ({child.readline().strip()})")
                    child.close()
                    continue
                child.expect_exact("Please inform the sysop.")
                self.assertNotIn("Press any key to continue", child.before)
                self.assertEqual(finish(child), code)
                self.assertEqual(game.snapshot(), before)
                self.assertEqual([p.name for p in game.path.iterdir()
                                  if p.name.startswith(("pewq-tmp.", "pewq-visit."))], [])

    @staticmethod
    def read_only_mode(game):
        game.path.chmod(0o555)
        return game.spawn("pewquest", ["/S"])

    @staticmethod
    def as_nobody(game):
        # root may write any folder: the door runs as a user who may not.
        game.path.chmod(0o755)
        for p in game.path.iterdir():
            p.chmod(0o644)
        return game.spawn("pewquest", ["/S"], wrapper=["setpriv", "--reuid=65534",
                                                       "--regid=65534", "--clear-groups", "--"])

    @staticmethod
    def read_only_mount(game):
        # The folder mounted read-only over itself, in a mount namespace of
        # the door's own.
        script = ('mount --bind "$PWD" "$PWD" && mount -o remount,ro,bind "$PWD" && cd "$PWD" '
                  '&& exec "$0" "$@"')
        return game.spawn("pewquest", ["/S"], wrapper=["unshare", "--mount", "--propagation",
                                                       "private", "--", "sh", "-c", script])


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
