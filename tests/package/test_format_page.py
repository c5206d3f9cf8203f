"""The small game in the game folder's format page, lorvex-game(5), is a working game: written
out as the page says (each file with CR LF line ends, an empty SAVES folder), it checks clean
with lorvex-check and its walkthrough wins it in the player.

    tests/package/test_format_page.py build/release
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from terminal_harness import TemporaryFolder, run_plain, run_tests  # noqa: E402

PAGE = os.path.join(SOURCE, "man", "lorvex-game.5")


def example_files():
    """The page's examples as {name: lines}: each is a subsection named after the file, with
    the file's text between .EX and .EE."""
    with open(PAGE, encoding="latin-1") as page:
        text = page.read()
    examples = {}
    for name, body in re.findall(r"^\.SS (\S+)\n(?:(?!\.SS ).*\n)*?\.EX\n((?:.*\n)*?)\.EE$", text, re.M):
        examples[name] = body.replace("\\&", "").replace("\\e", "\\").splitlines()
    return examples


def write_game(folder, examples):
    for name, lines in examples.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))
    os.makedirs(os.path.join(folder, "small", "SAVES"))


def test_the_pages_game_checks_clean_and_wins(build):
    examples = example_files()
    assert {"small/int.vex", "small/act.vex", "small.in"} <= set(examples), sorted(examples)
    assert any(name.startswith("small/rooms/") for name in examples), sorted(examples)
    with TemporaryFolder() as folder:
        write_game(folder, examples)
        checked = subprocess.run([os.path.join(build, "lorvex-check"), "small"], cwd=folder,
                                 capture_output=True, timeout=60)
        report = checked.stdout.decode() + checked.stderr.decode()
        assert checked.returncode == 0 and "0 errors, 0 warnings" in report, report
        with open(os.path.join(folder, "small.in"), "rb") as walkthrough:
            status, out, err = run_plain(os.path.join(build, "lorvex"), folder,
                                         walkthrough.read())
        text = out.decode("utf-8")
        assert status == 0, (status, err)
        assert "You have won the game. your final score is  10 out of possible  10." in text, text


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: %s build-folder" % sys.argv[0])
    sys.argv[1] = os.path.abspath(sys.argv[1])
    run_tests([test_the_pages_game_checks_clean_and_wins])
