"""The README's CMake install, followed into a temporary root: the build the
suite made is installed with DESTDIR (no build of its own, nothing put on
the machine), the game folders are made by the README's steps, and the door
is started as a BBS starts it: through the README's wrapper with a drop
file, through the node wrapper as an SSH forced command runs it, and through
the socat line with a real telnet client. The nightly cron lines then run in
both folders. The README's samples must be the files the install ships."""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import pexpect

from e2e_common import BIN_DIR, reap, spawn
from install_common import (EXAMPLES, append_config, game_folder, install_wrapper,
                            make_game_folders, players, readme_block, relocate, root_env,
                            run_nightly_cron,
                            spawn_line, visit_and_quit)
from links_common import free_loopback_port

BUILD_DIR = BIN_DIR.parent
EDITIONS = ("pewquest", "pewquest-adult")
CONFIG = "\nBBSNAME The Test Pulpit BBS\nBBSTYPE DOOR32\nLINK STDIO\nSTATUS OFF\n"


def adult_copy(text, name):
    """The adult edition's wrapper as the README describes it: the same with
    the adult folder and program."""
    return (text.replace(f"/bbs/doors/pewquest/{name}",
                         f"/bbs/doors/pewquest-adult/{name.replace('pewq', 'pewq-adult', 1)}")
            .replace("game=/bbs/doors/pewquest\n", "game=/bbs/doors/pewquest-adult\n")
            .replace("door=pewquest\n", "door=pewquest-adult\n"))


class ReadmeSamples(unittest.TestCase):
    def test_the_readme_shows_the_shipped_wrappers(self):
        for name, first_line in (("pewq.sh", "#!/bin/sh\n# /bbs/doors/pewquest/pewq.sh "),
                                 ("pewq-node.sh", "#!/bin/sh\n# /bbs/doors/pewquest/pewq-node.sh ")):
            with self.subTest(name=name):
                shipped = (EXAMPLES / name).read_text()
                self.assertEqual(readme_block(first_line), shipped)
                adult = name.replace("pewq", "pewq-adult", 1)
                self.assertEqual((EXAMPLES / adult).read_text(), adult_copy(shipped, name))


class CmakeInstall(unittest.TestCase):
    def test_the_install_section_step_by_step(self):
        with tempfile.TemporaryDirectory(prefix="pewq-install-") as tmp:
            self.root = Path(tmp)
            self.install_and_make_the_game_folders()
            with self.subTest(step="BBS wrappers"):
                self.a_bbs_starts_each_edition_through_its_wrapper()
            with self.subTest(step="SSH"):
                self.ssh_callers_get_a_node_each()
            with self.subTest(step="socat"):
                self.a_telnet_client_through_socat()
            with self.subTest(step="cron"):
                self.the_nightly_cron_lines()

    def install_and_make_the_game_folders(self):
        root = self.root
        self.assertEqual(readme_block("sudo cmake --install build/release"),
                         "sudo cmake --install build/release\n")
        done = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", "/usr/local"],
                              env=dict(os.environ, DESTDIR=str(root)), capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        for program in ("pewquest", "pewquest-adult", "pewsetup", "pewmaint", "pewedit"):
            self.assertTrue(os.access(root / "usr/local/bin" / program, os.X_OK), program)
        make_game_folders(self, root, f"{root}/usr/local/share")
        for edition in EDITIONS:
            append_config(root, edition, CONFIG)

    def a_bbs_starts_each_edition_through_its_wrapper(self):
        root = self.root
        install_wrapper(self, root, "pewquest", "pewq.sh")
        install_wrapper(self, root, "pewquest-adult", "pewq-adult.sh")
        steps = readme_block("mkdir -p /tmp/pewq-try\n").splitlines()
        self.assertEqual(len(steps), 4)
        made = subprocess.run(["/bin/sh", "-ec", relocate("\n".join(steps[:2]), root)],
                              capture_output=True, text=True, timeout=20)
        self.assertEqual(made.returncode, 0, made.stderr)

        for edition, line, handle in ((EDITIONS[0], steps[2], "Try Hard"),
                                      (EDITIONS[1], steps[3], "Try Harder")):
            with self.subTest(edition=edition):
                child = spawn_line(root, line)
                visit_and_quit(self, child, handle)
                self.assertIn(("TRY CALLER", handle), players(root, edition))

        # Switches after the wrapper's arguments reach the door: /CUTF8 sends
        # the title's blocks as UTF-8, which the plain entry does not.
        for extra, utf8 in (("", False), (" /CUTF8", True)):
            with self.subTest(extra=extra):
                child = spawn_line(root, steps[2] + extra)
                child.expect_exact("Press any key to continue.....")
                self.assertEqual("\u2588" in child.before, utf8)
                child.close(force=True)

        # A BBS that gives the drop file itself, and a handle that is no
        # socket (Synchronet's %H with standard I/O): the door still plays.
        child = spawn_line(root, f"/bbs/doors/pewquest/pewq.sh 1 /tmp/pewq-try/DOOR32.SYS 9")
        child.expect_exact("Press any key to continue.....")
        child.close(force=True)
        usage = subprocess.run([str(game_folder(root, "pewquest") / "pewq.sh"), "1"],
                               capture_output=True, text=True, timeout=20)
        self.assertEqual(usage.returncode, 64)
        self.assertIn("usage:", usage.stderr)

    def ssh_callers_get_a_node_each(self):
        root = self.root
        steps = readme_block("install -m 755 $share/doc/pewquest/examples/pewq-node.sh ")
        done = subprocess.run(["/bin/sh", "-ec", f"share={root}/usr/local/share\n" +
                               relocate(steps, root)], capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr)
        install_wrapper(self, root, "pewquest", "pewq-node.sh")
        install_wrapper(self, root, "pewquest-adult", "pewq-adult-node.sh")
        keys = readme_block("restrict,pty,command=")
        commands = re.findall(r'command="([^"]*)"', keys)
        self.assertEqual(len(commands), 2)
        emma, bob = commands

        # sshd runs the forced command with the account's shell.
        def forced(command):
            return spawn_line(root, f"/bin/sh -c {shlex.quote(command)}")

        nodes = game_folder(root, "pewquest") / "nodes"
        first = forced(emma)
        first.expect_exact("Press any key to continue.....")
        second = forced(emma.replace("Emma Tester", "Ned Newcomer"))
        second.expect_exact("Press any key to continue.....")
        for node, name in ((1, "Emma Tester"), (2, "Ned Newcomer")):
            lines = (nodes / str(node) / "DOOR32.SYS").read_bytes().split(b"\r\n")
            self.assertEqual((lines[5], lines[10]), (name.encode(), str(node).encode()))
        second.close(force=True)
        visit_and_quit(self, first, "Sister Emma", title_seen=True)
        self.assertIn(("EMMA TESTER", "Sister Emma"), players(root, "pewquest"))

        # Node 1 is free again, and the adult key plays the adult edition.
        visit_and_quit(self, forced(bob), "Brother Bob")
        self.assertIn(("BOB OTHER", "Brother Bob"), players(root, "pewquest-adult"))

    def a_telnet_client_through_socat(self):
        root = self.root
        lines = readme_block("# socat\n").splitlines()
        socat = lines[1]
        self.assertTrue(socat.startswith("socat TCP-LISTEN:2323,bind=127.0.0.1,"), socat)
        cfg = readme_block("BBSTYPE DOOR32\nLINK    STDIO\nTELNET  ON\n")
        append_config(root, "pewquest", "\n" + cfg)
        port = free_loopback_port()
        argv = shlex.split(relocate(socat.replace(":2323,", f":{port},"), root))
        server = subprocess.Popen(argv, cwd=str(root), env=root_env(root),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  start_new_session=True)
        try:
            caller = None
            for _ in range(100):  # until socat listens
                caller = spawn("telnet", ["127.0.0.1", str(port)], env=root_env(root),
                                       dimensions=(25, 80), encoding="utf-8",
                                       codec_errors="replace", timeout=20)
                if caller.expect(["Connected to", pexpect.EOF]) == 0:
                    break
                reap(caller)
                caller = None
                time.sleep(0.05)
            self.assertIsNotNone(caller, "socat never listened")
            visit_and_quit(self, caller, "Brother Guest", closed="Connection closed by foreign host.")
        finally:
            os.killpg(server.pid, signal.SIGTERM)
            server.wait(timeout=20)
            server.stderr.close()
        self.assertIn(("GUEST", "Brother Guest"), players(root, "pewquest"))

    def the_nightly_cron_lines(self):
        root = self.root
        run_nightly_cron(self, root)
        for edition in EDITIONS:
            bulletin = (game_folder(root, edition) / "Pewn.blt").read_bytes()
            self.assertIn(b"PEWQUEST PLAYER BULLETIN", bulletin)
        self.assertIn(b"Try Hard", (game_folder(root, "pewquest") / "Pewn.blt").read_bytes())


if __name__ == "__main__":
    unittest.main(verbosity=2)
