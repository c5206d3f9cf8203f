"""Start-up in a real terminal: the banner and the game prompt, the ways the program ends there,
keys that a terminal would otherwise take for itself, and a terminal that is too small."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    ENTER,
    TemporaryFolder,
    TerminalSession,
    ctrl,
    run_tests,
)

BANNER = "Lor-VEX v1.00b build 180708"
PROMPT = "What game should I load? (0 to exit) "


def at_prompt(session):
    return session.row(1) == BANNER and session.row(2) == PROMPT.rstrip()


def wait_for_prompt(session):
    session.wait_for(at_prompt)
    # The cursor waits right after the prompt.
    assert session.cursor() == (2, len(PROMPT) + 1), session.cursor()


def test_banner_prompt_and_answer_zero(binary):
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        wait_for_prompt(session)
        # While the program runs the terminal is in raw mode without echo.
        assert session.line_mode_and_echo() == (False, False)
        # Ordinary text is light grey on black.
        assert (session.fg(1, 1), session.bg(1, 1)) == ("white", "black")
        assert (session.fg(20, 80), session.bg(20, 80)) == ("white", "black")
        session.send("0")
        session.wait_for(lambda s: s.row(2) == PROMPT + "0")
        session.send(ENTER)
        assert session.wait_exit() == 0
        session.assert_terminal_restored()
        assert os.listdir(folder) == [], "the answer 0 touches no file"


def test_ctrl_c_breaks_after_the_typed_text(binary):
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        wait_for_prompt(session)
        session.send("abc")
        session.wait_for(lambda s: s.row(2).endswith("abc"))
        session.send(ctrl("c"))
        assert session.wait_exit() == 0
        assert session.row(2) == PROMPT + "abc*Break*"
        session.assert_terminal_restored()


def test_signals_end_like_the_end_of_input(binary):
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
            wait_for_prompt(session)
            session.signal(number)
            status = session.wait_exit()
            assert status == 0, "signal %d: exit status %d" % (number, status)
            session.assert_terminal_restored()
            assert session.stderr_text() == "", session.stderr_text()


def test_closing_the_terminal_ends_the_program(binary):
    # Also when the hang-up signal is ignored (as under nohup): the input has ended all the same.
    for ignored in ((), (signal.SIGHUP,)):
        with TemporaryFolder() as folder, TerminalSession(
                binary, folder, ignored_signals=ignored) as session:
            wait_for_prompt(session)
            session.hang_up()
            assert session.wait_exit() == 0, ignored
            assert session.stderr_text() == "", session.stderr_text()


def test_terminal_keys_reach_the_line_editor(binary):
    # Raw mode: flow control, suspend and literal-next are keys typed into the line, shown as
    # their code-page glyphs; none of the control bytes goes to the terminal as it is.
    typed = ctrl("s") + ctrl("q") + ctrl("z") + ctrl("v") + ctrl("a") + "\u00e9"
    shown = "\u203c\u25c4\u2192\u25ac\u263a\u00e9"
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        wait_for_prompt(session)
        start = len(session.raw)
        session.send(typed)
        session.wait_for(lambda s: s.row(2) == PROMPT + shown)
        echoed = bytes(session.raw[start:])
        for code in (0x01, 0x11, 0x13, 0x16, 0x1A):
            assert bytes([code]) not in echoed, "control byte %d reached the terminal" % code
        session.send(ctrl("c"))
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


def test_line_editor_keys_from_the_terminal(binary):
    # Each case types keys at the game prompt and gives the line they leave; Ctrl-C then ends
    # the program with "*Break*" after the line.
    from terminal_harness import (
        BACKSPACE, CTRL_LEFT, CTRL_RIGHT, DELETE, END, ESC, HOME, INSERT, LEFT, RIGHT)

    cases = [
        ("backspace 127", "abc" + BACKSPACE, "ab"),
        ("backspace 8", "abc" + "\b", "ab"),
        ("left and overwrite", "abc" + LEFT + LEFT + "X", "aXc"),
        ("home, insert mode", "abc" + HOME + INSERT + "X", "Xabc"),
        ("delete at the cursor", "abc" + HOME + DELETE, "bc"),
        ("end after home", "abc" + HOME + END + "d", "abcd"),
        ("right at the end adds a blank", "ab" + RIGHT + "c", "ab c"),
        ("word left", "one two" + CTRL_LEFT + "X", "one Xwo"),
        ("word right", "one two" + HOME + CTRL_RIGHT + "X", "one Xwo"),
        ("Esc alone erases the line", "abc" + ESC, ""),
        ("Enter is CR, Ctrl-J does nothing", "ab\n", "ab"),
    ]
    for name, keys, line in cases:
        with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
            wait_for_prompt(session)
            session.send(keys)
            try:
                session.wait_for(lambda s: s.row(2) == (PROMPT + line).rstrip(), timeout=10)
                session.wait_input_taken()
            except AssertionError as failure:
                raise AssertionError("%s: %s" % (name, failure)) from None
            session.send(ctrl("c"))
            assert session.wait_exit() == 0, name
            # "*Break*" follows the typed text, so the line is also right when the keys left the
            # screen as it was (Esc after nothing was typed, a key with no effect).
            assert session.row(2) == PROMPT + line + "*Break*", (name, session.dump())


def test_terminal_that_cannot_place_the_cursor_gets_the_plain_stream(binary):
    for term in ("dumb", "no-such-terminal"):
        with TemporaryFolder() as folder, TerminalSession(binary, folder, term=term) as session:
            session.wait_for(PROMPT.rstrip())
            session.send("0" + ENTER)
            assert session.wait_exit() == 0, term
            assert b"\x1b" not in session.raw, (term, bytes(session.raw))
            assert session.row(1) == BANNER, (term, session.dump())
            session.assert_terminal_restored(alternate_screen=False)


def test_too_small_terminal_asks_to_enlarge(binary):
    with TemporaryFolder() as folder, TerminalSession(
            binary, folder, rows=20, columns=60) as session:
        session.wait_for("enlarge")
        assert BANNER not in session.text()
        # Keys typed meanwhile are not taken as the answer.
        session.send("0" + ENTER)
        session.wait_input_taken()
        session.resize(25, 80)
        wait_for_prompt(session)
        assert session.process.poll() is None, "a key typed while too small was taken"
        session.send("0" + ENTER)
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


def test_resize_redraws_and_shrinking_asks_again(binary):
    with TemporaryFolder() as folder, TerminalSession(
            binary, folder, rows=30, columns=100) as session:
        wait_for_prompt(session)
        session.resize(24, 80)
        session.wait_for("enlarge")
        session.resize(25, 80)
        wait_for_prompt(session)
        session.send("0" + ENTER)
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


if __name__ == "__main__":
    run_tests(
        [
            test_banner_prompt_and_answer_zero,
            test_ctrl_c_breaks_after_the_typed_text,
            test_signals_end_like_the_end_of_input,
            test_closing_the_terminal_ends_the_program,
            test_terminal_keys_reach_the_line_editor,
            test_line_editor_keys_from_the_terminal,
            test_terminal_that_cannot_place_the_cursor_gets_the_plain_stream,
            test_too_small_terminal_asks_to_enlarge,
            test_resize_redraws_and_shrinking_asks_again,
        ]
    )
