"""The README's install steps, run as a sysop runs them but under a temporary
root: every absolute path the commands name (/bbs/doors, /usr/local, /usr,
/tmp/pewq-try) is moved below it, and nothing is installed on the machine.

The commands are taken from the README itself, so a step that stops
working, or a README that drifts from the shipped samples, fails here.
"""

import os
import re
import shlex
import subprocess
from pathlib import Path

from e2e_common import SOURCE_DIR, decode_player, finish, spawn, test_env

README = SOURCE_DIR / "README.md"
EXAMPLES = SOURCE_DIR / "doc" / "examples"
PLAYER_SIZE = 155


def readme_blocks():
    """The README's fenced code blocks, as (language, text)."""
    return re.findall(r"^```(\w*)\n(.*?)^```", README.read_text(), re.S | re.M)


def readme_block(first_line):
    """The one README block whose first line starts with first_line."""
    found = [text for _, text in readme_blocks() if text.startswith(first_line)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} README blocks start with {first_line!r}")
    return found[0]


def relocate(text, root):
    """The text with the paths it names moved under root. The wrappers'
    PATH keeps the machine's own folders after the root's, for sh's tools."""
    text = text.replace("PATH=/usr/local/bin:/usr/bin:/bin",
                        f"PATH={root}/usr/local/bin:{root}/usr/bin:/usr/local/bin:/usr/bin:/bin")
    for path in ("/bbs/doors", "/tmp/pewq-try"):
        text = text.replace(path, f"{root}{path}")
    return text


def root_env(root, **extra):
    path = f"{root}/usr/local/bin:{root}/usr/bin:{os.environ['PATH']}"
    return test_env(PATH=path, **extra)


def game_folder(root, edition):
    return Path(f"{root}/bbs/doors/{edition}")


def make_game_folders(test, root, share):
    """The README's game-folder steps: the folders (made by root with the
    BBS user as owner: here mkdir by the user running the test), then as the
    BBS user the data, the wrapper and pewsetup, answered at its prompt."""
    owner = readme_block("sudo install -d -o bbs -g bbs ")
    folders = owner.split("\n")[0].split("#")[0].split()[7:]
    test.assertEqual(folders, ["/bbs/doors/pewquest", "/bbs/doors/pewquest-adult"])
    for folder in folders:
        Path(relocate(folder, root)).mkdir(parents=True)

    steps = readme_block("share=/usr/share ")
    test.assertIn("after a CMake install: share=/usr/local/share", steps.split("\n")[0])
    steps = re.sub(r"^share=\S+", f"share={share}", relocate(steps, root))
    child = spawn("/bin/sh", ["-ec", steps], cwd=str(root), env=root_env(root),
                          dimensions=(25, 80), encoding="utf-8", timeout=30)
    for _ in folders:
        child.expect_exact("How many days inactive before a player gets deleted (10-100)?: ")
        child.send("30\r")
        child.expect_exact("DONE!")
    test.assertEqual(finish(child), 0)
    for edition in ("pewquest", "pewquest-adult"):
        folder = game_folder(root, edition)
        for name in ("player.dat", "pewq.daz", "pewq.dpi", "msg.dat", "pewq.cfg", "pqintro.ans"):
            test.assertTrue((folder / name).is_file(), f"{edition}: {name}")


def append_config(root, edition, text):
    with open(game_folder(root, edition) / "pewq.cfg", "a") as cfg:
        cfg.write(text)


def install_wrapper(test, root, edition, source_name):
    """A wrapper put in the game folder by the README (installed from the
    examples), its paths moved under root as a sysop with another root
    would edit them."""
    path = game_folder(root, edition) / source_name
    test.assertTrue(os.access(path, os.X_OK), f"{path} is not executable")
    path.write_text(relocate(path.read_text(), root))
    return path


def spawn_line(root, line, **env):
    """A command line of the README, run in a terminal from root."""
    argv = shlex.split(relocate(line, root))
    return spawn(argv[0], argv[1:], cwd=str(root), env=root_env(root, **env),
                         dimensions=(25, 80), encoding="utf-8", codec_errors="replace",
                         timeout=20)


def visit_and_quit(test, child, handle, title_seen=False, closed=None):
    """A new caller from the title to the goodbye: enrols with handle and
    quits at once; then the door (or the client, printing closed) ends."""
    if not title_seen:
        child.expect_exact("Press any key to continue.....")
    child.send(" ")
    child.expect_exact("Would you like Instructions? (Y/N): ")
    child.send("n")
    child.expect("Please enter a handle(: | > )")
    child.send(handle + "\r")
    child.expect_exact("All messages have been seen. Press any key...")
    child.send(" ")
    child.expect_exact("]-Quit Game")
    child.send("x")
    child.expect_exact("Press any key to return to BBS.....")
    child.send(" ")
    child.expect_exact("Returning you to ")
    if closed:
        child.expect_exact(closed)
    test.assertEqual(finish(child), 0)


def players(root, edition):
    """(real name, handle) of every taken slot of a game folder."""
    data = (game_folder(root, edition) / "player.dat").read_bytes()
    found = []
    for k in range(50):
        player = decode_player(data[PLAYER_SIZE * k:PLAYER_SIZE * (k + 1)])
        if player["realName"].strip():
            found.append((player["realName"].strip(), player["handle"]))
    return found


def run_nightly_cron(test, root):
    """Each job of the README's cron file, with the file's PATH, as cron
    runs it: sh -c on the command after the time and user fields."""
    cron = readme_block("# /etc/cron.d/pewquest")
    test.assertEqual(cron, (EXAMPLES / "pewquest.cron").read_text())
    path = re.search(r"^PATH=(\S+)$", cron, re.M).group(1)
    jobs = [line.split(None, 6) for line in cron.splitlines() if re.match(r"^[0-9*]", line)]
    test.assertEqual(len(jobs), 2)
    for job in jobs:
        command = relocate(job[6], root)
        moved = relocate(f"PATH={path}", root)[len("PATH="):]
        night = subprocess.run(["/bin/sh", "-c", command], env=test_env(PATH=moved),
                               capture_output=True, text=True, timeout=60)
        test.assertEqual((night.returncode, night.stdout, night.stderr), (0, "", ""), command)
