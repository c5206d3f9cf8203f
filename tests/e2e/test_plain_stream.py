"""The program on pipes, with no terminal: the plain stream of text lines."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import (  # noqa: E402
    DEFAULT_TIMEOUT,
    TemporaryFolder,
    run_plain,
    run_tests,
    write_game,
)

START = "Lor-VEX v1.00b build 180708\nWhat game should I load? (0 to exit) "


def test_answer_zero_and_ends_of_input(binary):
    # (what standard input is, how the program is started, the exact output); the output always
    # ends with a line end, the last prompt's included when the input ends there
    cases = [
        ("the answer 0", b"0\n", {}, START + "0\n"),
        ("the answer 0 with CR LF", b"0\r\n", {}, START + "0\n"),
        ("the answer 0 without a line end", b"0", {}, START + "0\n"),
        ("empty input", b"", {}, START + "\n"),
        ("input from /dev/null", None, {"stdin": subprocess.DEVNULL}, START + "\n"),
        ("standard input closed", None, {"preexec_fn": lambda: os.close(0)}, START + "\n"),
    ]
    for name, typed, popen, expected in cases:
        with TemporaryFolder() as folder:
            if typed is None:
                completed = subprocess.run(
                    [binary], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=DEFAULT_TIMEOUT, **popen)
                status, out, err = completed.returncode, completed.stdout, completed.stderr.decode()
            else:
                status, out, err = run_plain(binary, folder, typed)
            assert status == 0, "%s: exit status %d, stderr %r" % (name, status, err)
            assert out.decode("utf-8") == expected, "%s: %r" % (name, out)
            assert err == "", "%s: stderr %r" % (name, err)
            assert os.listdir(folder) == [], "%s: files were made" % name


def test_output_is_glyphs_never_control_bytes(binary):
    # The typed answer comes back as the code page shows it: UTF-8 typed characters map to their
    # bytes and back, control bytes and bytes that are no UTF-8 show as their glyphs. No escape
    # code, no bell and no other control byte but the line end is ever written.
    cases = [
        (b"\xc3\xa9t\xc3\xa9", "\u00e9t\u00e9"),  # é is in the code page
        (b"a\x01b\x0fc", "a\u263ab\u263cc"),  # Ctrl-A and Ctrl-O type their codes
        (b"\xe9", "\u0398"),  # not UTF-8: the byte itself, which is a Greek Theta
        (b"\xe2\x82\xac", "?"),  # the euro sign has no byte in the code page
        (b"x\x07y", "xy"),  # Ctrl-G only sounds the bell, which the stream leaves silent
    ]
    for typed, echoed in cases:
        with TemporaryFolder() as folder:
            status, out, err = run_plain(binary, folder, typed + b"\n")
            text = out.decode("utf-8")
            assert status == 0, (typed, status, err)
            assert text.startswith(START + echoed + "\n"), (typed, text)
            # Not a game folder: the program says so and ends at the end of the input.
            assert "Game not found\nPress any key to exit...\n" in text, (typed, text)
            assert not any(ord(c) < 32 and c != "\n" for c in text), (typed, text)


def test_game_walkthrough(binary):
    with TemporaryFolder() as folder:
        write_game(folder, "tiny", "Tiny Test", "start", "Tester", 10, {
            "start": ["[LORVEX ROOM]", "The Room", "&DESC", "A bare room.",
                      b"ctl:\x01\x0e\x1b\x9b:end", "%H"],
        })
        status, out, err = run_plain(binary, folder, b"tiny\n\nQUIT\n")
        text = out.decode("utf-8")
        assert status == 0, (status, err)
        lines = text.split("\n")
        # The status line stands on a line of its own, its blanks kept between the title (from
        # column 2) and the score part (from column 73).
        status_line = "The Room" + " " * 63 + "| 0/10"
        assert status_line in lines, lines
        assert lines[lines.index(status_line) + 1:] == [
            "A bare room.", "ctl:\u263a\u266b\u2190\u00a2:end", "", "Tester> QUIT", ""], lines
        assert not any(ord(c) < 32 and c != "\n" for c in text), text


def test_signal_while_waiting_for_a_line(binary):
    # A signal while the program waits for input ends it like the end of the input.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        with TemporaryFolder() as folder:
            process = subprocess.Popen(
                [binary], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE)
            # The prompt arrives once the program is waiting for the answer.
            seen = b""
            while not seen.endswith(b"(0 to exit) "):
                chunk = os.read(process.stdout.fileno(), 4096)
                assert chunk, seen
                seen += chunk
            process.send_signal(number)
            out, err = process.communicate(timeout=DEFAULT_TIMEOUT)
            process.stdin.close()
            assert process.returncode == 0, (number, process.returncode, err)


if __name__ == "__main__":
    run_tests(
        [
            test_answer_zero_and_ends_of_input,
            test_output_is_glyphs_never_control_bytes,
            test_game_walkthrough,
            test_signal_while_waiting_for_a_line,
        ]
    )
