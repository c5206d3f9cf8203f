"""After the game ends in a terminal, the last screen stays readable: once the terminal is given
back, its text (status line first, trailing blanks and empty rows at the bottom left out, no
escape code) is written to the normal screen. Not after Ctrl-C or a stopping signal."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    ENTER,
    TemporaryFolder,
    TerminalSession,
    run_tests,
    write_game,
)


def make_game(folder):
    write_game(folder, "tiny", "Tiny Test", "start", "Tester", 10, {
        "start": ["[LORVEX ROOM]", "The Room", "&DESC", "A bare room.", "%H", "[ACTION]",
                  "@WIN", "SCORE 10", "SAY You found it.", "WIN", "END",
                  "@LOSE", "SAY You fall.", "LOSE", "END",
                  "@TRAP", "GOTO nowhere", "END"],
    })


def enter(session):
    session.wait_for("What game should I load?")
    session.send("tiny" + ENTER)
    session.wait_for("Press any key...")
    session.send(" ")
    session.wait_for(lambda s: s.row(1).startswith(" The Room") and "Tester>" in s.text())


def answer_no(command):
    def end(session):
        session.send(command + ENTER)
        session.wait_for("Try again? (Y/N)")
        session.send("n" + ENTER)
    return end


def trap(session):
    session.send("trap" + ENTER)
    session.wait_for("Press any key to exit...")
    session.send(" ")


# (name, how the game is ended, a text the ending must hold)
ENDS = [
    ("a win answered N", answer_no("win"), "Try again? (Y/N) n"),
    ("a loss answered N", answer_no("lose"), "Try again? (Y/N) n"),
    ("QUIT", lambda s: s.send("quit" + ENTER), "Tester> quit"),
    ("a trap's end", trap, "Press any key to exit..."),
]


def test_the_last_screen_stays_after_the_end(binary):
    for name, end, shown in ENDS:
        with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
            make_game(folder)
            enter(session)
            end(session)
            assert session.wait_exit() == 0, name
            session.assert_terminal_restored()
            rows = session.last_game_screen()
            while rows and not rows[-1]:
                rows.pop()
            ending = session.text_after_exit()
            assert ending == "\n".join(rows) + "\n", "%s:\n%r\n%r" % (name, ending, rows)
            lines = ending.split("\n")
            assert lines[0].startswith(" The Room") and lines[0].endswith("/10"), (name, ending)
            assert shown in ending, (name, ending)
            assert not any(ord(c) < 32 and c != "\n" for c in ending), (name, ending)


def test_nothing_after_ctrl_c_or_a_signal(binary):
    breaks = [
        ("Ctrl-C", lambda s: s.send("loo\x03")),
        ("SIGINT", lambda s: s.signal(signal.SIGINT)),
        ("SIGTERM", lambda s: s.signal(signal.SIGTERM)),
        ("SIGHUP", lambda s: s.signal(signal.SIGHUP)),
    ]
    for name, stop in breaks:
        with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
            make_game(folder)
            enter(session)
            stop(session)
            assert session.wait_exit() == 0, name
            session.assert_terminal_restored()
            assert session.text_after_exit() == "", (name, session.text_after_exit())


if __name__ == "__main__":
    run_tests([test_the_last_screen_stays_after_the_end, test_nothing_after_ctrl_c_or_a_signal])
