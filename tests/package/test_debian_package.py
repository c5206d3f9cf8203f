"""The Debian package as scripts/package.sh builds it (dpkg-buildpackage over debian/): lintian
finds nothing to say, the programs are in /usr/games, stripped, linked with the distribution's
shared ncursesw that the package depends on, the man pages are compressed and open, and the
player plays the walkthroughs from the unpacked package. With LORVEX_LONG=1 (scripts/test.sh
--long), a second build, in another folder from a copy with other file times and at a later
time, gives the same bytes.

    tests/package/test_debian_package.py
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, HERE)

from terminal_harness import run_tests  # noqa: E402
from test_install import (  # noqa: E402
    bundled_games, expect_walkthroughs_play, man_pages, project_version, run)

PACKAGE_SCRIPT = os.path.join(SOURCE, "scripts", "package.sh")
PROGRAMS = ("lorvex", "lorvex-check")


def build_package(output, source=SOURCE, environment=None):
    """Runs the package script of the source folder; gives the path of the .deb it wrote."""
    out, _ = run([os.path.join(source, "scripts", "package.sh"), output], cwd=source,
                 env=dict(os.environ, **(environment or {})))
    packages = glob.glob(os.path.join(output, "lorvex_*.deb"))
    assert len(packages) == 1 and packages[0] in out, (out, os.listdir(output))
    return packages[0]


def copy_of_checkout(target):
    """The checkout's files as a clone holds them, with new file times and no .git."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], stdout=subprocess.PIPE, check=True)
    for name in sorted(set(listed.stdout.decode().split("\0")) - {""}):
        if os.path.isfile(os.path.join(SOURCE, name)):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, name), os.path.join(target, name))


def needed_libraries(binary):
    out, _ = run(["readelf", "-d", binary])
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def test_package(_):
    with tempfile.TemporaryDirectory(prefix="lorvex-deb-") as work:
        package = build_package(os.path.join(work, "first"))
        assert os.path.basename(package).startswith("lorvex_%s_" % project_version()), package

        lint = subprocess.run(["lintian", "--pedantic", package], capture_output=True, timeout=300)
        findings = [line for line in lint.stdout.decode().splitlines()
                    if re.match(r"[EWP]: ", line)]
        assert lint.returncode == 0 and not findings, lint.stdout.decode() + lint.stderr.decode()

        contents, _ = run(["dpkg-deb", "--contents", package])
        listed = {line.split()[-1] for line in contents.splitlines()}
        for program in PROGRAMS:
            assert "./usr/games/" + program in listed, contents
        assert not any(name.startswith("./usr/bin/") for name in listed), contents
        for page, section in man_pages():
            assert "./usr/share/man/man%s/%s.gz" % (section, page) in listed, contents
        for game in bundled_games():
            assert "./usr/share/lorvex/games/%s/int.vex" % game in listed, contents
        assert "./usr/share/doc/lorvex/copyright" in listed, contents
        assert "./usr/share/doc/lorvex/changelog.gz" in listed, contents

        fields, _ = run(["dpkg-deb", "--field", package, "Version", "Depends", "Maintainer"])
        assert "Version: " + project_version() in fields, fields
        assert re.search(r"^Depends:.*\blibncursesw6\b", fields, re.M), fields

        root = os.path.join(work, "root")
        run(["dpkg-deb", "--extract", package, root])
        player = os.path.join(root, "usr", "games", "lorvex")
        assert "libncursesw.so.6" in needed_libraries(player), needed_libraries(player)
        for program in PROGRAMS:
            described, _ = run(["file", "-b", os.path.join(root, "usr", "games", program)])
            assert "dynamically linked" in described and ", stripped" in described, described
        for page, section in man_pages():
            path = os.path.join(root, "usr", "share", "man", "man" + section, page + ".gz")
            out, err = run(["man", "-l", path], env=dict(os.environ, MANWIDTH="80"))
            assert err == "" and "NAME" in re.sub(".\b", "", out), (page, err)
        expect_walkthroughs_play(os.path.join(root, "usr"), programs="games")

        # The same commit built again: from a copy in another folder, whose files are newer, a
        # few seconds later, with the commit's time given as the checkout's script takes it. A
        # second full build is for the long mode (scripts/test.sh --long).
        if os.environ.get("LORVEX_LONG") != "1":
            print("reproducibility: the second build runs with LORVEX_LONG=1")
            return
        commit_time, _ = run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"])
        copy = os.path.join(work, "elsewhere", "deeper", "lorvex")
        copy_of_checkout(copy)
        again = build_package(os.path.join(work, "second"), source=copy,
                              environment={"SOURCE_DATE_EPOCH": commit_time.strip()})
        with open(package, "rb") as first, open(again, "rb") as second:
            assert first.read() == second.read(), "the two builds differ: %s %s" % (
                package, again)
        print("reproducibility: two builds, the same bytes")


if __name__ == "__main__":
    sys.argv[1:] = [PACKAGE_SCRIPT]
    run_tests([test_package])
