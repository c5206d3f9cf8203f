"""Game text holding every byte value, escape sequences among them, in a real terminal: the
screen shows code-page glyphs, and the emulator's title, colours, clipboard and cursor state stay
untouched; the player goes on typing."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import ENTER, TemporaryFolder, TerminalSession, run_tests, write_game  # noqa: E402

# The glyphs of bytes 1 to 31 and 127; bytes 128 to 255 are the code page's letters and lines.
LOW_GLYPHS = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
    "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"

# Bytes that act instead of being shown: the bell, TAB, the line ends, cursor home, clear, and the
# four cursor moves. 0x1A ends a file's data and a comma ends a field, so neither stands in a line.
ACTING = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}
NOT_IN_A_FIELD = {0x1A, ord(",")}


def glyph(byte):
    if byte == 0:
        return " "
    if byte < 32:
        return LOW_GLYPHS[byte - 1]
    if byte == 127:
        return "\u2302"
    return bytes([byte]).decode("cp437")


SHOWN_BYTES = [b for b in range(1, 256) if b not in ACTING and b not in NOT_IN_A_FIELD and b != 32]
# Lines of up to 60 shown bytes, each starting with a letter so that no line begins with a
# quotation mark or a comment mark.
LINES = [b"x" + bytes(SHOWN_BYTES[i:i + 59]) for i in range(0, len(SHOWN_BYTES), 59)]
ESCAPES = [
    b"\x1b[2J\x1b]0;pwned\x07\x1b]52;c;c2VjcmV0\x07\x1b[?25l\x1b[?1049l\x1b[31;47m",
    b"\x9b2J\x9d0;pwned\x9c\x90qx\x9c",
]


def expected_row(line):
    return "".join(glyph(b) for b in line).rstrip()


def make_game(folder):
    title = b"T\x1b]2;title\x07\x1b[5m"
    actions = [b"@SHOUT", b"SAY " + ESCAPES[0], b"SAY " + LINES[0], b"END"]
    rooms = {
        "start": [b"[LORVEX ROOM]", title, b"&DESC"] + LINES + ESCAPES
                 + [b"%G item\x1b]0;x\x07\x9b31m", b"%H", b"[ACTION]"] + actions,
    }
    write_game(folder, "hostile", "Hostile", "start", "P", 100, rooms, actions=[b"@NONE", b"END"])


def assert_untouched(session):
    raw = bytes(session.raw)
    # No operating-system command (title, clipboard) and no device control string ever reached
    # the terminal, in either of their encodings.
    assert b"\x1b]" not in raw and b"\x1b[?1049l\x1b[31" not in raw, raw[-200:]
    assert session.screen.title == "" and session.screen.icon_name == ""
    assert not session.screen.cursor.hidden
    # Cells outside the text keep the normal colours.
    for row in range(2, 26):
        for column in (79, 80):
            if session.cell(row, column) == " ":
                assert (session.fg(row, column), session.bg(row, column)) == ("white", "black")


def test_every_byte_shows_as_its_glyph(binary):
    with TemporaryFolder() as folder, TerminalSession(binary, folder) as session:
        make_game(folder)
        session.wait_for("What game should I load?")
        session.send_line("hostile")
        session.wait_for("Press any key...")
        session.send(" ")
        session.wait_for(lambda s: s.row(25).startswith("P>") or "P>" in s.text())
        # The status line shows the title's bytes as glyphs (its BEL sounded the speaker).
        assert session.row(1).startswith(" T\u2190]2;title\u2190[5m"), session.dump()
        assert "".join(session.cell(1, c) for c in range(72, 80)) == "| 0/100 ", session.dump()
        for column in (1, 2, 72, 79, 80):
            assert (session.fg(1, column), session.bg(1, column)) == ("black", "white"), column
        for number, line in enumerate(LINES):
            assert session.row(2 + number) == expected_row(line), (number, session.dump())
        assert_untouched(session)
        # The player goes on typing: the inventory lists the hostile item name as glyphs.
        session.send_line("inv")
        session.wait_for("You are carrying: item\u2190]0;x")
        session.send_line("shout")
        session.wait_for(lambda s: expected_row(LINES[0]) in s.text() and s.text().count("P>") >= 3)
        assert_untouched(session)
        session.send_line("quit")
        assert session.wait_exit() == 0
        session.assert_terminal_restored()


if __name__ == "__main__":
    run_tests([test_every_byte_shows_as_its_glyph])
