"""A small game in a real terminal: the status line's colours, game text with control bytes, the
cursor on a filled row, and the bell."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    ENTER,
    UP,
    TemporaryFolder,
    TerminalSession,
    run_tests,
    write_game,
)

CONTROL_LINE = b"ctl:\x01\x0e\x1b[2J\x9b:end"
CONTROL_SHOWN = "ctl:\u263a\u266b\u2190[2J\u00a2:end"


def enter_tiny_game(session):
    session.wait_for("What game should I load?")
    session.send("tiny" + ENTER)
    session.wait_for("Press any key...")
    session.send(" ")
    session.wait_for(lambda s: s.row(4) == "Tester>")


def make_tiny_game(folder):
    write_game(folder, "tiny", "Tiny Test", "start", "Tester", 10, {
        "start": ["[LORVEX ROOM]", "The Room", "&DESC", CONTROL_LINE, "%H"],
    })


def test_status_line_and_game_text(binary):
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        make_tiny_game(folder)
        enter_tiny_game(session)
        assert session.row(1) == " The Room" + " " * 63 + "| 0/10", session.dump()
        # The whole status row is black on light grey, column 80 included; below it the text
        # is light grey on black.
        for column in (1, 2, 40, 73, 79, 80):
            assert (session.fg(1, column), session.bg(1, column)) == ("black", "white"), column
        for row, column in ((2, 1), (3, 80), (25, 80)):
            assert (session.fg(row, column), session.bg(row, column)) == ("white", "black")
        # Control bytes of the game file, an escape sequence among them, are glyphs.
        assert session.row(2) == CONTROL_SHOWN, session.dump()
        assert session.cursor() == (4, 9)
        session.send("QUIT" + ENTER)
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


def test_cursor_on_a_filled_row_and_the_bell(binary):
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        make_tiny_game(folder)
        enter_tiny_game(session)
        # "Tester> " and 72 characters fill row 4: the cursor waits on column 80.
        session.send("x" * 72)
        session.wait_for(lambda s: s.row(4) == "Tester> " + "x" * 72)
        session.wait_for(lambda s: s.cursor() == (4, 80))
        # Up has no function at a prompt: it sounds the terminal bell.
        start = len(session.raw)
        session.send(UP)
        session.wait_for(lambda s: b"\x07" in s.raw[start:])
        session.send("\x03")
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


if __name__ == "__main__":
    run_tests([test_status_line_and_game_text, test_cursor_on_a_filled_row_and_the_bell])
