"""The real door killed at every step of its save: the next program sees the
whole old game or the whole new one, byte for byte, never a mix.

The door stops itself at a chosen step (PEWQ_COMMIT_STOP_AT, read only by
the door's entry for tests), the test kills it there, and pewmaint runs
next: its night must be the night of the old files or of the new ones."""

import os
import signal
import struct
import subprocess
import unittest

from e2e_common import (ENTER, STATE_FILES, GameFolder, enrol, enter, finish, program, reap,
                        test_env)

# The visit changes three files, written in this order as one set.
CHANGED = ("pewq.daz", "msg.dat", "player.dat")
STEPS = ([f"{what} {name}" for name in CHANGED for what in ("created", "partial", "written")] +
         ["journal written"] + [f"flushed {name}" for name in CHANGED + ("pewq.jnl",)] +
         ["journal renamed", "journal in place"] + [f"renamed {name}" for name in CHANGED] +
         ["folder synced", "journal removed"])
FIRST_NEW = STEPS.index("journal renamed")
NIGHT_FILES = STATE_FILES + ("Pewn.blt",)


def visit(game, stop_at=None):
    """Hank moves to 42nd and quits. With stop_at the door is killed at that
    step of its save; returns whether it stopped there."""
    extra = {"PEWQ_COMMIT_STOP_AT": stop_at} if stop_at else {}
    child = enter(game, "Hank Killed", 1, **extra)
    child.send("c")
    child.expect_exact("Move to which street? (1 - 99)")
    child.send("42" + ENTER)
    child.expect_exact("You are at 42nd and Shaz Blvd.")
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    if stop_at is None:
        child.expect_exact("Returning you to ")
        return finish(child) == 0
    _, status = os.waitpid(child.pid, os.WUNTRACED)
    stopped = os.WIFSTOPPED(status)
    os.kill(child.pid, signal.SIGKILL)
    reap(child)
    return stopped


def night(game):
    result = subprocess.run([program("pewmaint")], cwd=game.path, env=test_env(),
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"pewmaint ended with {result.returncode}: {result.stderr}")
    return {name: game.read(name) for name in NIGHT_FILES}


def put(game, files):
    for name, data in files.items():
        (game.path / name).write_bytes(data)


def left_over(game):
    return sorted(p.name for p in game.path.iterdir()
                  if p.name.startswith(("pewq-tmp.", "pewq-visit.")) or p.name == "pewq.jnl")


class KilledDuringTheSave(unittest.TestCase):
    def prepare(self, game):
        """Hank, with drinks on his tally and two nights away: his next
        visit changes his record, his days away and the board (the
        hangover)."""
        enrol(self, game, "Hank Killed", "Brother Hank")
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
                    seen = night(game)
                    self.assertIn(seen, (old_night, new_night), "a mix")
                    self.assertEqual(seen == new_night, k >= FIRST_NEW)
                    self.assertEqual(left_over(game), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
