"""The Debian package, made as the README makes it (cpack in the build folder
the suite already built, so nothing is compiled again) and checked without
installing it: its control fields, every file it holds against the sources,
the manual pages, and then, unpacked with dpkg-deb into a temporary root,
the README's game-folder steps, pewsetup and a local visit of each
edition."""

import gzip
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from e2e_common import BIN_DIR, SOURCE_DIR, spawn
from install_common import (EXAMPLES, game_folder, make_game_folders, players, readme_block,
                            root_env, visit_and_quit)

BUILD_DIR = BIN_DIR.parent
PROGRAMS = ("pewquest", "pewquest-adult", "pewsetup", "pewmaint", "pewedit", "pewleague")


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{argv} exited {done.returncode}: {done.stderr}")
    return done.stdout


def package_version():
    config = (BUILD_DIR / "CPackConfig.cmake").read_text()
    return re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', config).group(1)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The README's two lines: cpack in the build folder, then apt on the
        # file it names (here unpacked instead of installed).
        make, install = readme_block("(cd build/release && cpack -G DEB)").splitlines()
        assert make == "(cd build/release && cpack -G DEB)", make
        arch = run(["dpkg", "--print-architecture"]).strip()
        named = install.split(" ", 3)[-1].replace("$(dpkg --print-architecture)", arch)
        assert named == f"./build/release/pewquest_{package_version()}_{arch}.deb", named
        cls.deb = BUILD_DIR / Path(named).name
        cls.deb.unlink(missing_ok=True)
        run(["cpack", "-G", "DEB"], cwd=BUILD_DIR)
        cls.arch = arch
        cls._tmp = tempfile.TemporaryDirectory(prefix="pewq-deb-")
        cls.root = Path(cls._tmp.name)
        run(["dpkg-deb", "-x", str(cls.deb), str(cls.root)])

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_control_fields(self):
        fields = {}
        for line in run(["dpkg-deb", "-f", str(self.deb)]).splitlines():
            if not line.startswith(" "):
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        self.assertEqual(fields["Package"], "pewquest")
        self.assertEqual(fields["Version"], package_version())
        self.assertEqual(fields["Architecture"], self.arch)
        self.assertEqual((fields["Section"], fields["Priority"]), ("games", "optional"))
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@]+@[^<>]+>$")
        depends = {d.split()[0] for d in fields["Depends"].split(", ")}
        self.assertLessEqual({"libc6", "libstdc++6", "libtelnet2", "libsqlite3-0", "libsodium23"}, depends)
        description = run(["dpkg-deb", "-f", str(self.deb), "Description"]).splitlines()
        self.assertEqual(description[0], "multi-player BBS door game of crooked televangelists")
        self.assertGreater(len(description), 5)
        self.assertTrue(all(line.startswith(" ") for line in description[1:]))

    def test_every_file_is_accounted_for(self):
        listing = run(["dpkg-deb", "-c", str(self.deb)]).splitlines()
        self.assertTrue(listing)
        expected = {f"./usr/bin/{p}" for p in PROGRAMS}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            path = path.split(" -> ")[0]
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                    continue
                if path.startswith("./usr/bin/"):
                    self.assertEqual(mode, "-rwxr-xr-x")
                    expected.discard(path)
                elif mode.startswith("l"):
                    self.assertRegex(path, r"^\./usr/share/man/man\d/")
                else:
                    self.assertEqual(mode, "-rw-r--r--")
                    self.assertTrue(self.known_file(path), f"{path} comes from nowhere")
        self.assertEqual(expected, set(), "programs missing")

    def known_file(self, path):
        """A packaged file that is a copy of a source file or a page."""
        under = {"./usr/share/pewquest/": SOURCE_DIR / "data",
                 "./usr/share/doc/pewquest/examples/": EXAMPLES}
        for prefix, folder in under.items():
            if path.startswith(prefix):
                return (folder / path[len(prefix):]).is_file()
        return (path == "./usr/share/doc/pewquest/README.md.gz"
                or re.match(r"^\./usr/share/man/man\d/[^/]+\.\d\.gz$", path) is not None)

    def test_data_docs_and_examples_are_the_sources(self):
        share = self.root / "usr/share"
        for folder, packaged in ((SOURCE_DIR / "data", share / "pewquest"),
                                 (EXAMPLES, share / "doc/pewquest/examples")):
            names = sorted(p.name for p in folder.iterdir())
            self.assertEqual(sorted(p.name for p in packaged.iterdir()), names)
            for name in names:
                self.assertEqual((packaged / name).read_bytes(), (folder / name).read_bytes(), name)
        readme = share / "doc/pewquest/README.md.gz"
        self.assertEqual(gzip.decompress(readme.read_bytes()),
                         (SOURCE_DIR / "README.md").read_bytes())

    def test_a_manual_page_for_each_program(self):
        man = self.root / "usr/share/man"
        sources = sorted((SOURCE_DIR / "doc/man").iterdir())
        pages = {}
        for source in sources:
            section = source.suffix[1:]
            packaged = man / f"man{section}" / (source.name + ".gz")
            with self.subTest(page=source.name):
                if source.is_symlink():
                    # A second name of a page is a link to its .gz, as Debian has it.
                    self.assertEqual(os.readlink(packaged), os.readlink(source) + ".gz")
                else:
                    raw = packaged.read_bytes()
                    # gzip -n: no file name, no time stamp, so rebuilds give the same bytes.
                    self.assertEqual((raw[3] & 0x08, raw[4:8]), (0, bytes(4)))
                    self.assertEqual(gzip.decompress(raw), source.read_bytes())
                    checked = subprocess.run(["groff", "-man", "-ww", "-z", str(source)],
                                             capture_output=True, text=True, timeout=60)
                    self.assertEqual((checked.returncode, checked.stderr), (0, ""))
                pages[source.stem] = section
        self.assertEqual(sorted(p.name for p in man.glob("man*/*")),
                         sorted(s.name + ".gz" for s in sources))
        for program in (self.root / "usr/bin").iterdir():
            self.assertIn(program.name, pages, f"{program.name} has no manual page")
        self.assertEqual(pages["pewquest"], "6")
        self.assertEqual(pages["pewquest-adult"], "6")

    def test_the_programs_are_stripped(self):
        for program in PROGRAMS:
            described = run(["file", "-b", str(self.root / "usr/bin" / program)])
            self.assertIn("ELF", described)
            self.assertNotIn("not stripped", described)
            self.assertNotIn("debug_info", described)

    def test_pewsetup_and_a_local_visit_from_the_unpacked_package(self):
        # The package's files lie under the root as apt would put them under
        # /; the game folders go below it too.
        root = self.root
        make_game_folders(self, root, f"{root}/usr/share")
        for edition, switch in (("pewquest", "/L"), ("pewquest-adult", "/S")):
            with self.subTest(edition=edition):
                child = spawn(f"{root}/usr/bin/{edition}", [switch],
                                      cwd=str(game_folder(root, edition)),
                                      env=root_env(root), dimensions=(25, 80),
                                      encoding="utf-8", codec_errors="replace", timeout=20)
                if switch == "/L":
                    child.expect_exact("(or leave blank for Orval Pinnock):")
                    child.send("Local Caller\r")
                visit_and_quit(self, child, "Deacon Deb")
                name = "LOCAL CALLER" if switch == "/L" else "ORVAL PINNOCK"
                self.assertEqual(players(root, edition), [(name, "Deacon Deb")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
