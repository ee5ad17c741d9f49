"""The real door killed at every step of its save, alone and with another
visit's save in the same set, and the next program killed at every step of
finishing that set: the programs after it see the whole old game or the
whole new one, byte for byte, never a mix, and every finished visit is saved
exactly once.

A door stops itself at a chosen step (PEWQ_COMMIT_STOP_AT, read only by the
door's entry for tests) and the test kills it there. Then a program that
only reads (pewedit list) must find the old files or the new ones, and
pewmaint, which first applies the saves still waiting in the folder (a
killed door's caller had finished the visit), must run the night of the old
files with every finished visit on them."""

import os
import signal
import struct
import subprocess
import unittest

from e2e_common import (ENTER, STATE_FILES, GameFolder, enrol, enter, finish, program, reap,
                        test_env)

# The visits change three files, written in this order as one set.
CHANGED = ("pewq.daz", "msg.dat", "player.dat")
STEPS = (["save written", "save published"] +
         [f"{what} {name}" for name in CHANGED for what in ("created", "partial", "written")] +
         ["journal written"] + [f"flushed {name}" for name in CHANGED + ("pewq.jnl",)] +
         ["journal renamed", "journal in place"] + [f"renamed {name}" for name in CHANGED] +
         ["save removed", "folder synced", "journal removed"])
FIRST_SAVED = STEPS.index("save published")  # from here the visit is saved
FIRST_NEW = STEPS.index("journal renamed")  # from here the set is
RECOVERY = ([f"recovered {name}" for name in CHANGED] +
            ["save removed", "folder synced", "journal removed"])
NIGHT_FILES = STATE_FILES + ("Pewn.blt",)
LEFT_OVER = ("pewq-tmp.", "pewq-visit.", "pewq-save.", "pewq-lost.", "pewq-bad.")


def stopped_and_killed(child):
    """Whether the door stopped itself; it is killed either way."""
    _, status = os.waitpid(child.pid, os.WUNTRACED)
    stopped = os.WIFSTOPPED(status)
    os.kill(child.pid, signal.SIGKILL)
    reap(child)
    return stopped


def visit(game, name="Hank Killed", street="42", stop_at=None, meanwhile=None):
    """The caller moves to a street and quits. With stop_at the door is
    killed at that step of its save; returns whether it stopped there.
    meanwhile runs while the caller is in the street."""
    extra = {"PEWQ_COMMIT_STOP_AT": stop_at} if stop_at else {}
    child = enter(game, name, 1, **extra)
    if meanwhile:
        meanwhile()
    child.send("c")
    child.expect_exact("Move to which street? (1 - 99)")
    child.send(street + ENTER)
    child.expect_exact(f"You are at {street}")
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    if stop_at is None:
        child.expect_exact("Returning you to ")
        return finish(child) == 0
    return stopped_and_killed(child)


def waiting_save(game):
    """Bart's visit, its door killed once its save is in the folder."""
    assert visit(game, "Bart Waiting", "17", stop_at="save published")


def which(files, **known):
    """The name of the known files these are, else "a mix"."""
    return next((name for name, f in known.items() if f == files), "a mix")


def read_only(game):
    """A program that only reads: it finishes or forgets a crashed set."""
    result = subprocess.run([program("pewedit"), "--game", str(game.path), "list"],
                            env=test_env(), capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"pewedit ended with {result.returncode}: {result.stderr}")
    return game.snapshot()


def night(game):
    result = subprocess.run([program("pewmaint")], cwd=game.path, env=test_env(),
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"pewmaint ended with {result.returncode}: {result.stderr}")
    return {name: game.read(name) for name in NIGHT_FILES}


def put(game, files):
    """The state files as given, and no save or set of another run."""
    for p in game.path.iterdir():
        if p.name.startswith(LEFT_OVER) or p.name == "pewq.jnl":
            p.unlink()
    for name, data in files.items():
        (game.path / name).write_bytes(data)


def left_over(game):
    return sorted(p.name for p in game.path.iterdir()
                  if p.name.startswith(LEFT_OVER) or p.name == "pewq.jnl")


class KilledDuringTheSave(unittest.TestCase):
    def prepare(self, game):
        """Hank, with drinks on his tally and two nights away: his next
        visit changes his record, his days away and the board (the
        hangover, a message a second save of the visit would post again).
        Bart, whose visit only moves him."""
        enrol(self, game, "Hank Killed", "Brother Hank")
        enrol(self, game, "Bart Waiting", "Brother Bart")
        data = bytearray(game.read("player.dat"))
        struct.pack_into("<h", data, 153, 4)  # drinks
        (game.path / "player.dat").write_bytes(bytes(data))
        daz = bytearray(game.read("pewq.daz"))
        struct.pack_into("<h", daz, 2, 2)  # days away
        (game.path / "pewq.daz").write_bytes(bytes(daz))

    def test_killed_at_every_step_the_files_are_the_old_game_or_the_new(self):
        with GameFolder() as game:
            self.prepare(game)
            old = game.snapshot()
            self.assertTrue(visit(game))
            new = game.snapshot()
            self.assertEqual({n for n in STATE_FILES if new[n] != old[n]}, set(CHANGED))
            put(game, old)
            old_night = night(game)
            put(game, new)
            new_night = night(game)

            for k, step in enumerate(STEPS):
                with self.subTest(step=step):
                    put(game, old)
                    self.assertTrue(visit(game, stop_at=step), f"the door never reached {step}")
                    self.assertEqual(which(read_only(game), old=old, new=new),
                                     "new" if k >= FIRST_NEW else "old")
                    self.assertEqual(which(night(game), old=old_night, new=new_night),
                                     "new" if k >= FIRST_SAVED else "old")
                    self.assertEqual(left_over(game), [])

    def test_a_set_of_two_saves_killed_at_every_step_and_in_its_recovery(self):
        """While Hank is in the street, Bart's visit ends and its door is
        killed once its save is in the folder; Hank's save applies both in one
        set and is killed at each step. Then Carl's door, starting, finishes
        a set Hank left in place and is killed at each step of that."""
        with GameFolder() as game:
            self.prepare(game)
            old = game.snapshot()
            waiting_save(game)
            bart_night = night(game)
            put(game, old)
            self.assertTrue(visit(game, meanwhile=lambda: waiting_save(game)))
            both = game.snapshot()
            self.assertEqual(left_over(game), [])
            both_night = night(game)
            self.assertNotEqual(both_night, bart_night)

            for k, step in enumerate(STEPS):
                with self.subTest(step=step):
                    put(game, old)
                    self.assertTrue(visit(game, stop_at=step, meanwhile=lambda: waiting_save(game)),
                                    f"the door never reached {step}")
                    self.assertEqual(which(read_only(game), old=old, both=both),
                                     "both" if k >= FIRST_NEW else "old")
                    self.assertEqual(which(night(game), bart=bart_night, both=both_night),
                                     "both" if k >= FIRST_SAVED else "bart")
                    self.assertEqual(left_over(game), [])

            for step in RECOVERY:
                with self.subTest(recovery=step):
                    put(game, old)
                    self.assertTrue(visit(game, stop_at="journal in place",
                                          meanwhile=lambda: waiting_save(game)))
                    carl = game.spawn("pewquest", ["/L", "/N3"], PEWQ_COMMIT_STOP_AT=step)
                    carl.expect_exact("Please enter your name below")
                    carl.send("Carl Third" + ENTER)
                    self.assertTrue(stopped_and_killed(carl), f"the door never reached {step}")
                    self.assertEqual(which(night(game), both=both_night), "both")
                    self.assertEqual(left_over(game), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
