"""The README's commands run as written from a fresh clone: every command block is run, line by
line from the clone's top folder, in a copy of the checkout's files with a home folder of its
own and no standard input (so the player ends at its first prompt). Left out: the scripts but
the play command, and the blocks that begin with one of them (the test command itself, the
browser build with the server that runs until stopped), and installing the package into this
machine (the file it names must be there)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from terminal_harness import run_tests  # noqa: E402

# A block is a list of commands when its first line starts like one of these.
COMMAND_STARTS = ("scripts/", "cmake ", "(cd ", "cd ", "mkdir ", "printf ", "build/", "apt-get ")
TIMEOUT = 600


def command_blocks():
    with open(os.path.join(SOURCE, "README.md")) as readme:
        text = readme.read()
    blocks = []
    for block in re.findall(r"(?:^    .*\n)+", text, re.M):
        lines = [line[4:] for line in block.splitlines() if line.strip()]
        if lines[0].startswith("scripts/") and not lines[0].startswith("scripts/play.sh"):
            continue
        if lines[0].startswith(COMMAND_STARTS):
            blocks.append(lines)
    return blocks


def fresh_clone(target):
    """The files a clone would hold: those git tracks, and new ones it does not ignore."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], stdout=subprocess.PIPE, check=True)
    for name in sorted(set(listed.stdout.decode().split("\0")) - {""}):
        source = os.path.join(SOURCE, name)
        if not os.path.isfile(source):  # deleted but not yet committed
            continue
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(source, os.path.join(target, name))


def as_run_here(command):
    if command.startswith("scripts/") and not command.startswith("scripts/play.sh"):
        return None
    installing = re.match(r"apt-get install (\S+\.deb)", command)
    if installing:
        return "test -f %s" % installing.group(1)
    return command


def test_readme_commands_run_as_written(binary):
    blocks = command_blocks()
    commands = [line for block in blocks for line in block]
    assert any(c.startswith("scripts/play.sh") for c in commands), commands
    assert any(c.startswith("cmake --install") for c in commands), commands
    with tempfile.TemporaryDirectory(prefix="lorvex-readme-") as work:
        clone, home = os.path.join(work, "lorvex"), os.path.join(work, "home")
        os.makedirs(home)
        fresh_clone(clone)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                       "LC_ALL": "C.UTF-8"}
        for command in commands:
            runnable = as_run_here(command)
            if runnable is None:
                continue
            completed = subprocess.run(["bash", "-c", "set -eo pipefail; " + runnable],
                                       cwd=clone, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       timeout=TIMEOUT)
            output = completed.stdout.decode("utf-8", "replace")
            assert completed.returncode == 0, "%s: exit %d\n%s" % (
                command, completed.returncode, output[-3000:])
            # The player, wherever it was started, reached its first prompt.
            if re.search(r"(build/release/|bin/)lorvex\b|scripts/play\.sh", runnable):
                assert "What game should I load? (0 to exit)" in output, (command, output[-3000:])


if __name__ == "__main__":
    sys.argv[1:] = ["README.md"]
    run_tests([test_readme_commands_run_as_written])
