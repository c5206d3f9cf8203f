"""The plain stream as a screen reader gets it (`lorvex | cat`): with the typing in a terminal,
the terminal has shown each typed line already, so the stream does not write it again; with
input from a pipe nobody saw it, so it is written after its prompt. Either way the output ends
with a line end when the input ends."""

import os
import select
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    DEFAULT_TIMEOUT,
    TemporaryFolder,
    TerminalSession,
    run_plain,
    run_tests,
    write_game,
)

START = "Lor-VEX v1.00b build 180708\nWhat game should I load? (0 to exit) "


def make_game(folder):
    write_game(folder, "tiny", "Tiny Test", "start", "Tester", 10, {
        "start": ["[LORVEX ROOM]", "The Room", "&DESC", "A bare room.", "%H"],
    })


class TypedInTerminal:
    """The program with a pseudo-terminal as its standard input (in line mode, as a shell leaves
    it) and a pipe as its standard output."""

    def __init__(self, binary, folder, echo=True):
        self.master, slave = os.openpty()
        if not echo:
            modes = termios.tcgetattr(slave)
            modes[3] &= ~termios.ECHO
            termios.tcsetattr(slave, termios.TCSANOW, modes)
        self.process = subprocess.Popen(
            [binary], cwd=folder, stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
                 "LC_ALL": "C.UTF-8", **{k: v for k, v in os.environ.items()
                                         if k.endswith("SAN_OPTIONS")}})
        os.close(slave)
        self.out = b""
        self.shown = b""  # what the terminal showed of the typing

    def wait_for_output(self, ending):
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while not self.out.endswith(ending.encode()):
            remaining = deadline - time.monotonic()
            assert remaining > 0, "timed out waiting for %r; output %r" % (ending, self.out)
            ready, _, _ = select.select([self.process.stdout, self.master], [], [], remaining)
            if self.process.stdout in ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                assert chunk, "output ended before %r: %r" % (ending, self.out)
                self.out += chunk
            if self.master in ready:
                self.shown += os.read(self.master, 4096)

    def type(self, text):
        os.write(self.master, text.encode())

    def finish(self):
        self.out += self.process.stdout.read()
        while select.select([self.master], [], [], 0)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # the program has gone and with it the last user of the terminal
                break
            if not chunk:
                break
            self.shown += chunk
        self.process.wait(DEFAULT_TIMEOUT)
        os.close(self.master)
        return self.process.returncode, self.out.decode("utf-8")


def test_typed_in_a_terminal_each_line_once(binary):
    with TemporaryFolder() as folder:
        make_game(folder)
        run = TypedInTerminal(binary, folder)
        run.wait_for_output("(0 to exit) ")
        run.type("tiny\n")
        run.wait_for_output("Press any key...\n")
        run.type("\n")
        run.wait_for_output("Tester> ")
        run.type("look\n")
        run.wait_for_output("Tester> ")
        # Ctrl-D ends the input at the prompt.
        run.type("\x04")
        status, out = run.finish()
        assert status == 0, (status, out)
        # The terminal showed the typing; the output has none of it.
        assert b"tiny" in run.shown and b"look" in run.shown, run.shown
        assert "tiny" not in out and "look" not in out, out
        assert out.startswith(START + "Game recognized"), out
        assert out.count("A bare room.") == 2, out
        assert out.endswith("Tester> \n"), out


def test_through_cat_in_a_terminal_each_command_shows_once(binary):
    # As a screen reader's user runs it: `lorvex | cat` in a terminal window, where the typing
    # and the game's text share one screen.
    with TemporaryFolder() as folder:
        make_game(folder)
        wrapper = os.path.join(folder, "through-cat.sh")
        with open(wrapper, "w") as out:
            out.write("#!/bin/sh\nexec sh -c '\"$0\" | cat' '%s'\n" % binary)
        os.chmod(wrapper, 0o755)
        with TerminalSession(wrapper, folder) as session:
            session.wait_for("(0 to exit)")
            session.send_line("tiny")
            session.wait_for("Press any key...")
            session.send_line("")
            session.wait_for("Tester>")
            session.send_line("look")
            session.wait_for(lambda s: s.text().count("Tester>") == 2)
            session.send_line("quit")
            assert session.wait_exit() == 0, session.dump()
            text = session.text()
            for typed in ("tiny", "look", "quit"):
                assert text.count(typed) == 1, (typed, session.dump())
            assert "(0 to exit) tiny" in text and "Tester> look" in text, session.dump()


def test_typed_cursor_keys_edit_the_line(binary):
    # The terminal sends the cursor keys as escape sequences within the typed line: they act as
    # the line editor's keys, and Up only rings the bell, which the stream never writes.
    with TemporaryFolder() as folder:
        write_game(folder, "tiny", "Tiny Test", "start", "Tester", 10, {
            "start": ["[LORVEX ROOM]", "The Room", "&DESC", "A bare room.", "%H", "[ACTION]",
                      "@XNV", "SAY Typed xnv.", "END", "@AB", "SAY Typed ab.", "END"],
        })
        run = TypedInTerminal(binary, folder)
        run.wait_for_output("(0 to exit) ")
        run.type("tiny\n")
        run.wait_for_output("Press any key...\n")
        run.type("\n")
        run.wait_for_output("Tester> ")
        left = "\x1b[D"
        run.type("inv" + left * 3 + "x\n")
        run.wait_for_output("Typed xnv.\n\nTester> ")
        run.type("ab\x1b[A\x1bOA\n")
        run.wait_for_output("Typed ab.\n\nTester> ")
        run.type("\x04")
        status, out = run.finish()
        assert status == 0, (status, out)
        assert "\x07" not in out and "\x1b" not in out, out


def test_typed_in_a_terminal_without_echo(binary):
    # A terminal that does not show the typing (echo off) gets the echo from the stream.
    with TemporaryFolder() as folder:
        run = TypedInTerminal(binary, folder, echo=False)
        run.wait_for_output("(0 to exit) ")
        run.type("0\n")
        status, out = run.finish()
        assert (status, out) == (0, START + "0\n"), (status, out)


def test_on_pipes_each_line_after_its_prompt(binary):
    with TemporaryFolder() as folder:
        make_game(folder)
        # The input ends in the middle of a line, then at the command prompt (a room without
        # actions answers an unknown command with a new prompt).
        status, out, err = run_plain(binary, folder, b"tiny\n\nlook\nlo")
        text = out.decode("utf-8")
        assert status == 0, (status, err)
        assert text.startswith(START + "tiny\nGame recognized"), text
        assert text.count("Tester> look\n") == 1 and text.count("Tester> lo\n") == 1, text
        assert text.endswith("Tester> lo\nTester> \n"), text


if __name__ == "__main__":
    run_tests([test_typed_in_a_terminal_each_line_once,
               test_through_cat_in_a_terminal_each_command_shows_once,
               test_typed_cursor_keys_edit_the_line,
               test_typed_in_a_terminal_without_echo,
               test_on_pipes_each_line_after_its_prompt])
