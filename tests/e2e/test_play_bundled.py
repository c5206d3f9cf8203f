"""A few commands of the bundled game in a real terminal: the prompt, a score change that redraws
the status line while the text goes on in the same row, the window scrolling under the status
line, and QUIT ending with exit status 0."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    LIGHTHOUSE,
    TemporaryFolder,
    TerminalSession,
    enter_lighthouse,
    run_tests,
)


def row_of(session, text):
    for row in range(1, 26):
        if session.row(row).startswith(text):
            return row
    raise AssertionError("no row starts with %r:\n%s" % (text, session.dump()))


def test_score_redraw_scrolling_and_quit(binary):
    with TemporaryFolder(LIGHTHOUSE) as folder, TerminalSession(binary, folder) as session:
        enter_lighthouse(session)
        assert session.row(1).endswith("| 0/50"), session.dump()
        session.send_line("take lantern")
        session.wait_for(lambda s: s.row(1).endswith("| 5/50"))
        session.wait_for("You work the lantern free.")
        # The text after the score change stands right below the command, not at the window's top.
        command_row = row_of(session, "Keeper> take lantern")
        assert session.row(command_row + 1).startswith("You work the lantern free."), session.dump()
        assert command_row > 2
        # Enough commands to scroll the window: the status line stays in row 1.
        for count in range(1, 9):
            session.send_line("sing")
            session.wait_for(lambda s, n=count: s.text().count("You sing a sea shanty.") == n
                             or s.row(24).startswith("You sing"))
        session.wait_for(lambda s: s.row(25) == "Keeper>")
        assert session.row(1).startswith(" Rocky Shore") and session.row(1).endswith("| 5/50")
        assert (session.fg(1, 5), session.bg(1, 5)) == ("black", "white")
        assert not session.row(2).startswith(" Rocky Shore")
        session.send_line("quit")
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


if __name__ == "__main__":
    run_tests([test_score_redraw_scrolling_and_quit])
