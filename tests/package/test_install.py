"""The release build installed as a user would: cmake --install into a DESTDIR, the man pages
checked, and the installed player playing the installed bundled game's walkthroughs through the
plain stream (in a copy of the game, as the man page tells players to make). The Debian package
has a test of its own, test_debian_package.py.

    tests/package/test_install.py build/release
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

from terminal_harness import run_plain, run_tests  # noqa: E402

TIMEOUT = 300


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as cmake:
        return re.search(r"project\(lorvex VERSION ([0-9.]+)", cmake.read()).group(1)


def man_pages():
    """The man pages of the source tree as (file name, section)."""
    pages = [os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "man", "*.[1-9]"))]
    assert "lorvex.6" in pages, pages
    return [(page, page.rsplit(".", 1)[1]) for page in sorted(pages)]


def bundled_games():
    return sorted(os.path.basename(os.path.dirname(g)) for g in glob.glob(SOURCE + "/games/*/"))


def installed_programs(build):
    programs = ["lorvex"]
    if os.path.exists(os.path.join(build, "lorvex-check")):
        programs.append("lorvex-check")
    return programs


def run(command, **options):
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=TIMEOUT, **options)
    assert completed.returncode == 0, "%s: exit %d\n%s%s" % (
        command, completed.returncode, completed.stdout.decode(), completed.stderr.decode())
    return completed.stdout.decode("utf-8", "replace"), completed.stderr.decode("utf-8", "replace")


def expect_walkthroughs_play(prefix, programs="bin"):
    """Plays every walkthrough with prefix/programs/lorvex in a fresh copy of the installed
    games."""
    player = os.path.join(prefix, programs, "lorvex")
    scripts = sorted(glob.glob(os.path.join(SOURCE, "tests", "walkthrough", "*.in")))
    assert scripts, "no walkthroughs"
    for script in scripts:
        with tempfile.TemporaryDirectory(prefix="lorvex-play-") as home:
            folder = os.path.join(home, "games")
            shutil.copytree(os.path.join(prefix, "share", "lorvex", "games"), folder)
            with open(script, "rb") as typed:
                status, out, err = run_plain(player, folder, typed.read(), timeout=TIMEOUT)
            with open(script[:-len(".in")] + ".expected", "rb") as expected:
                wanted = expected.read()
            assert status == 0, (script, status, err)
            assert out == wanted, "%s: the installed player's transcript differs:\n%s" % (
                script, out.decode("utf-8", "replace")[-2000:])


def expect_installed_tree(prefix, programs):
    for program in programs:
        assert os.access(os.path.join(prefix, "bin", program), os.X_OK), program
    for page, section in man_pages():
        with open(os.path.join(prefix, "share", "man", "man" + section, page)) as text:
            header = next(line for line in text if line.startswith(".TH"))
        # The version is filled in, in the page's header line.
        assert project_version() in header and "@" not in header, header
    for game in bundled_games():
        assert os.path.isfile(os.path.join(prefix, "share", "lorvex", "games", game, "int.vex"))
    for document in ("README.md", "LICENSE"):
        assert os.path.isfile(os.path.join(prefix, "share", "doc", "lorvex", document)), document


def test_the_build_looks_for_no_test_framework(build):
    # The player's build needs neither GoogleTest nor Google Benchmark: they are not looked for.
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        looked_for = re.findall(r"^(GTest|GTEST|benchmark)\w*:", cache.read(), re.M)
    assert not looked_for, looked_for


def test_install_into_a_destdir(build):
    with tempfile.TemporaryDirectory(prefix="lorvex-install-") as destdir:
        run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=destdir))
        prefix = os.path.join(destdir, "usr")
        expect_installed_tree(prefix, installed_programs(build))
        expect_walkthroughs_play(prefix)
        # The version is for the package and the man pages, never for the player's screen.
        status, out, _ = run_plain(os.path.join(prefix, "bin", "lorvex"), destdir, b"0\n")
        assert status == 0 and project_version().encode() not in out, out
        # An installation under another prefix is just as whole.
        other = os.path.join(destdir, "elsewhere")
        run(["cmake", "--install", build, "--prefix", other])
        expect_installed_tree(other, installed_programs(build))


def test_man_pages_render_without_warnings(build):
    with tempfile.TemporaryDirectory(prefix="lorvex-man-") as destdir:
        run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=destdir))
        for page, section in man_pages():
            path = os.path.join(destdir, "usr", "share", "man", "man" + section, page)
            out, err = run(["mandoc", "-T", "lint", "-W", "warning", path])
            assert out + err == "", "%s: %s%s" % (page, out, err)
            _, err = run(["groff", "-ww", "-man", "-z", path])
            assert err == "", "%s: %s" % (page, err)
            if shutil.which("man"):
                out, err = run(["man", "-l", path], env=dict(os.environ, MANWIDTH="80",
                                                             MAN_KEEP_FORMATTING="0"))
                plain = re.sub(".\b", "", out)  # no overstrike for bold
                assert err == "" and "NAME" in plain, "%s: %s" % (page, err)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: %s build-folder" % sys.argv[0])
    sys.argv[1] = os.path.abspath(sys.argv[1])
    run_tests([test_the_build_looks_for_no_test_framework, test_install_into_a_destdir,
               test_man_pages_render_without_warnings])
