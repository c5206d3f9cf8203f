"""Every way a game can end leaves the terminal in its normal mode (echo and line mode on, the
cursor visible, the main screen back) with exit status 0."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    LIGHTHOUSE,
    TemporaryFolder,
    TerminalSession,
    enter_lighthouse,
    run_tests,
)


def at_a_key_wait(session):
    session.wait_for("What game should I load?")
    session.send_line("lighthouse")
    session.wait_for("Press any key...")


ENDS = {
    "quit at the prompt": (enter_lighthouse, lambda s: s.send_line("quit")),
    "Ctrl-C at the prompt": (enter_lighthouse, lambda s: s.send("loo\x03")),
    "Ctrl-C at a key wait": (at_a_key_wait, lambda s: s.send("\x03")),
    "SIGTERM at the prompt": (enter_lighthouse, lambda s: s.signal(signal.SIGTERM)),
    "SIGHUP at the prompt": (enter_lighthouse, lambda s: s.signal(signal.SIGHUP)),
    "SIGINT at a key wait": (at_a_key_wait, lambda s: s.signal(signal.SIGINT)),
    "SIGTERM at a key wait": (at_a_key_wait, lambda s: s.signal(signal.SIGTERM)),
    "a lost game not tried again": (enter_lighthouse, lambda s: (s.send_line("west"),
                                                             s.wait_for("Try again? (Y/N)"),
                                                             s.send_line("n"))),
}


def test_every_end_restores_the_terminal(binary):
    for name, (reach, end) in ENDS.items():
        with TemporaryFolder(LIGHTHOUSE) as folder, TerminalSession(binary, folder) as session:
            reach(session)
            end(session)
            status = session.wait_exit()
            assert status == 0, "%s: exit status %s" % (name, status)
            try:
                session.assert_terminal_restored()
            except AssertionError as failure:
                raise AssertionError("%s: %s" % (name, failure))
            if "Ctrl-C at the prompt" == name:
                assert "Keeper> loo*Break*" in session.text(), session.dump()


if __name__ == "__main__":
    run_tests([test_every_end_restores_the_terminal])
