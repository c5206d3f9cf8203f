"""The play command as a new player runs it: scripts/play.sh in a terminal, with a home folder
of its own. It plays in a copy of the bundled games outside the checkout, made on first use and
never overwritten, says where that copy is, and reaches the game prompt."""

import filecmp
import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from terminal_harness import TemporaryFolder, TerminalSession, run_tests  # noqa: E402

PLAY = os.path.join(SOURCE, "scripts", "play.sh")
AFTER_THE_END = "The games, their inventories and saved games are in %s."
# The first run may have to build the player.
BUILD_TIMEOUT = 900


def play_until_the_game_prompt(home, environment=None):
    """Runs the play command, answers 0 at the game prompt; gives what it wrote."""
    with TerminalSession(PLAY, home, environment=environment) as session:
        session.wait_for("What game should I load? (0 to exit)", timeout=BUILD_TIMEOUT)
        session.send("0\r")
        assert session.wait_exit() == 0, session.stderr_text()
        session.assert_terminal_restored()
        return bytes(session.raw).decode("utf-8", "replace")


def expect_copy_of_bundled_games(games):
    for game in sorted(os.listdir(os.path.join(SOURCE, "games"))):
        compared = filecmp.dircmp(os.path.join(SOURCE, "games", game), os.path.join(games, game))
        assert not (compared.left_only or compared.right_only or compared.diff_files), game


def test_plays_in_a_copy_in_the_data_folder(binary):
    with TemporaryFolder() as home:
        games = os.path.join(home, ".local", "share", "lorvex", "games")
        written = play_until_the_game_prompt(home, {"XDG_DATA_HOME": None})
        assert written.count("Playing the games in %s " % games) == 1, written[-2000:]
        # Said again below the game's last screen, which covered the first line.
        end = written.rindex("What game should I load?")
        assert written.find(AFTER_THE_END % games, end) > end, written[-2000:]
        expect_copy_of_bundled_games(games)
        # What the player left in the copy stays: a second run copies nothing over it.
        inventory = os.path.join(games, "lighthouse", "inv.vex")
        with open(inventory, "w") as out:
            out.write("lantern\r\n")
        header = os.path.join(games, "lighthouse", "int.vex")
        with open(header, "a") as out:
            out.write("# changed by the player\r\n")
        play_until_the_game_prompt(home, {"XDG_DATA_HOME": None})
        with open(inventory, "rb") as kept, open(header, "rb") as changed:
            assert kept.read() == b"lantern\r\n" and b"changed by the player" in changed.read()


def test_honours_xdg_data_home(binary):
    with TemporaryFolder() as home:
        data = os.path.join(home, "data")
        written = play_until_the_game_prompt(home, {"XDG_DATA_HOME": data})
        games = os.path.join(data, "lorvex", "games")
        assert ("Playing the games in %s " % games) in written, written[-2000:]
        expect_copy_of_bundled_games(games)
        assert not os.path.exists(os.path.join(home, ".local")), os.listdir(home)


def test_ignores_a_relative_xdg_data_home(binary):
    # The XDG rule: a relative path is ignored (it would put the games in the checkout).
    with TemporaryFolder() as home:
        relative = "relative-data-%d" % os.getpid()
        written = play_until_the_game_prompt(home, {"XDG_DATA_HOME": relative})
        games = os.path.join(home, ".local", "share", "lorvex", "games")
        assert ("Playing the games in %s " % games) in written, written[-2000:]
        expect_copy_of_bundled_games(games)
        assert not os.path.exists(os.path.join(SOURCE, relative))


def make_dangling_link(path):
    os.symlink(os.path.join(os.path.dirname(path), "gone"), path)


def make_file(path):
    with open(path, "w") as out:
        out.write("not a game\n")


def test_something_in_the_way_of_a_copy(binary):
    # A dangling symbolic link or a file where a game's copy (or the games folder) goes: one
    # clear line, status 1, no game started and no half-made copy left behind, on every run.
    cases = [("dangling link", make_dangling_link, "lighthouse",
              "is a symbolic link to %s, which does not exist"),
             ("file", make_file, "lighthouse", "is a file, not a folder"),
             ("games folder a file", make_file, "", "is a file, not a folder")]
    for name, make, game, what in cases:
        with TemporaryFolder() as home:
            games = os.path.join(home, ".local", "share", "lorvex", "games")
            os.makedirs(games if game else os.path.dirname(games))
            in_the_way = os.path.join(games, game) if game else games
            make(in_the_way)
            if "%s" in what:
                what = what % os.path.join(games, "gone")
            for _ in range(2):
                run = subprocess.run([PLAY], stdin=subprocess.DEVNULL, capture_output=True,
                                     env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                          "HOME": home, "LC_ALL": "C.UTF-8"},
                                     timeout=BUILD_TIMEOUT)
                error = run.stderr.decode()
                assert run.returncode == 1, (name, run.returncode, error)
                assert ("play.sh: %s %s; remove it" % (in_the_way, what)) in error, (name, error)
                assert b"What game should I load?" not in run.stdout, name
                assert not glob.glob(os.path.join(glob.escape(games), ".copying.*")), name


if __name__ == "__main__":
    sys.argv[1:] = [PLAY]
    run_tests([test_plays_in_a_copy_in_the_data_folder, test_honours_xdg_data_home,
               test_ignores_a_relative_xdg_data_home, test_something_in_the_way_of_a_copy])
