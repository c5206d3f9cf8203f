"""What the browser tests share: the built page and the native binary from the command line, a
static server for the page, the same keys sent to the page and to the real terminal, and
snapshots of both screens (glyphs, colours and cursor) taken whenever the program waits for a key.

    test_x.py BUILD_WEB_FOLDER NATIVE_LORVEX
"""

import os
import re
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
sys.path.insert(0, HERE)

import terminal_harness as terminal  # noqa: E402
from browser_harness import CTRL, BrowserSession, WebFolder  # noqa: E402

SOURCE = terminal.source_dir()
WALKTHROUGHS = os.path.join(SOURCE, "tests", "walkthrough")

# A key as the tests give it: one character, or (DOM key name, modifiers).
TERMINAL_KEYS = {
    "Enter": terminal.ENTER, "Backspace": terminal.BACKSPACE, "Tab": terminal.TAB,
    "Escape": terminal.ESC, "Insert": terminal.INSERT, "Delete": terminal.DELETE,
    "Home": terminal.HOME, "End": terminal.END, "ArrowLeft": terminal.LEFT,
    "ArrowRight": terminal.RIGHT, "ArrowUp": terminal.UP, "ArrowDown": terminal.DOWN,
}
TERMINAL_CTRL_KEYS = {"ArrowLeft": terminal.CTRL_LEFT, "ArrowRight": terminal.CTRL_RIGHT,
                      "Home": terminal.CTRL_HOME, "End": terminal.CTRL_END}
POLL_SYSCALL = "7"  # x86-64
HOST_WAKE_INTERVAL_MS = 100  # the terminal host's kWakeIntervalMs
# A status line as the plain stream writes it: the title, then the score part at the end.
STATUS_LINE = re.compile(r"\|[ -]\d+/-?\d+$")


def line_keys(text):
    """The keys that type a line and Enter."""
    return list(text) + [("Enter", 0)]


def walkthroughs():
    """(name, input lines) of every walkthrough of the bundled game."""
    found = []
    for name in sorted(os.listdir(WALKTHROUGHS)):
        if name.endswith(".in"):
            with open(os.path.join(WALKTHROUGHS, name), encoding="latin-1") as source:
                found.append((name[:-3], source.read().splitlines()))
    return found


# ---- The terminal ------------------------------------------------------------------------------

def _bytes_read(session):
    try:
        with open("/proc/%d/io" % session.process.pid) as io:
            for line in io:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:  # the program has just ended
        pass
    return -1


def _terminal_waits(session):
    """True when the program has read every key sent and sleeps waiting for the next one. The
    keys of a step are read before the program reads any file for them, so the count of bytes it
    has read tells that it has them all, even before they show in the terminal's input queue."""
    if session.pending_input() != 0 or _bytes_read(session) < session.expected_reads:
        return False
    pid = session.process.pid
    try:
        with open("/proc/%d/syscall" % pid) as syscall:
            call = syscall.read().split()
        # poll on x86-64: the host's own wait for a key sleeps with its wake interval as the
        # timeout; the terminal library's wait for the rest of an escape sequence is shorter.
        if call and call[0] == POLL_SYSCALL:
            return int(call[3], 16) == HOST_WAKE_INTERVAL_MS
        with open("/proc/%d/wchan" % pid) as wchan:
            return "poll" in wchan.read()
    except (OSError, IndexError, ValueError):
        return False


def terminal_snapshot(session):
    rows = ["".join(session.cell(r, c) for c in range(1, 81)) for r in range(1, 26)]
    colours = ["".join("s" if session.bg(r, c) == "white" else "t" for c in range(1, 81))
               for r in range(1, 26)]
    return {"rows": rows, "colours": colours, "cursor": session.cursor()}


def terminal_settle(session):
    """Waits until the program waits for a key (or has ended); gives the screen then."""
    def settled(s):
        if s.process.poll() is not None:
            return True
        if not _terminal_waits(s):
            return False
        while s._pump(0):
            pass
        return _terminal_waits(s)
    session.wait_for(settled)
    if session.process.poll() is not None:
        session.wait_exit()
        return _screen_before_leaving(session)
    return terminal_snapshot(session)


def _screen_before_leaving(session):
    """The screen of an ended program as the player last saw it: the output up to where the
    program left the alternate screen (what follows only tidies up the terminal)."""
    raw = bytes(session.raw)
    leaving = raw.rfind(b"\x1b[?1049l")
    if leaving >= 0:
        raw = raw[:leaving]
        # Before it leaves, the terminal library clears the bottom row where it parks the cursor.
        raw = re.sub(rb"\r(\x1b\[\d+d)?\x1b\[K(\x1b\[\d+;1H)?$", b"", raw)
    replay = terminal.TerminalSession.__new__(terminal.TerminalSession)
    replay.screen = terminal._Screen(80, 25)
    terminal._Stream(replay.screen).feed(raw)
    return terminal_snapshot(replay)


def send_terminal_key(session, key):
    if isinstance(key, str):
        data = key
    else:
        name, modifiers = key
        if modifiers & CTRL and name in TERMINAL_CTRL_KEYS:
            data = TERMINAL_CTRL_KEYS[name]
        elif modifiers & CTRL:
            data = terminal.ctrl(name)
        else:
            data = TERMINAL_KEYS[name]
    data = data.encode("utf-8")
    session.expected_reads = max(session.expected_reads, _bytes_read(session)) + len(data)
    session.send(data)


def terminal_screens(binary, folder, steps):
    """The terminal's screen at the start and after each step (a list of keys)."""
    with terminal.TerminalSession(binary, folder) as session:
        session.expected_reads = 0
        screens = [terminal_settle(session)]
        for step in steps:
            for key in step:
                send_terminal_key(session, key)
            screens.append(terminal_settle(session))
        return screens, session.process.poll() is not None


# ---- The page ----------------------------------------------------------------------------------

def web_snapshot(page):
    return {"rows": page.rows(), "colours": page.colours(), "cursor": page.cursor()}


def web_settle(page):
    page.wait_for("window.lorvexPage.idle() || window.lorvexPage.ended",
                  "the program to wait for a key or end")
    return web_snapshot(page)


def send_web_key(page, key):
    if isinstance(key, str):
        page.key(key)
    else:
        page.key(*key)


def web_screens(page, steps):
    screens = [web_settle(page)]
    for step in steps:
        for key in step:
            send_web_key(page, key)
        screens.append(web_settle(page))
    return screens


def assert_same_screens(web, term, ended, what):
    """Both screens cell for cell: glyphs and colours, and the cursor while the program runs
    (after its end the terminal moves its cursor away)."""
    assert len(web) == len(term), "%s: %d web screens, %d terminal screens" % (what, len(web), len(term))
    for step, (w, t) in enumerate(zip(web, term)):
        last = step == len(web) - 1 and ended
        for row in range(25):
            if w["rows"][row] != t["rows"][row] or w["colours"][row] != t["colours"][row]:
                raise AssertionError("%s, step %d: row %d differs\n  web:      |%s|\n  terminal: |%s|\n"
                                     "  colours web:      %s\n  colours terminal: %s\nweb screen:\n%s"
                                     % (what, step, row + 1, w["rows"][row], t["rows"][row],
                                        w["colours"][row], t["colours"][row], "\n".join(w["rows"])))
        if not last:
            assert w["cursor"] == t["cursor"], "%s, step %d: cursor %s on the web, %s on the terminal" % (
                what, step, w["cursor"], t["cursor"])


def plain_lines(binary, folder, lines):
    """The plain stream's text for these input lines, without its status lines."""
    status, out, err = terminal.run_plain(binary, folder, "".join(l + "\n" for l in lines).encode("latin-1"))
    assert status == 0, err
    return [line for line in out.decode("utf-8").split("\n") if not STATUS_LINE.search(line)]


# ---- Running -----------------------------------------------------------------------------------

def page_url(site, page="index.html"):
    return site.url(page)


def command(page, line):
    """Types a line and waits until the program waits for a key again."""
    page.type_line(line)
    page.wait_idle()


def enter_game(page):
    """From the game prompt to the first room's prompt (the game's three key waits)."""
    page.wait_idle()
    for line in ("lighthouse", "", "", ""):
        command(page, line)
    page.wait_text("Keeper>")


def run_tests(tests):
    """Runs each test as test(web_folder, binary); exit status 1 when any fails."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s BUILD_WEB_FOLDER NATIVE_LORVEX" % sys.argv[0])
    web_folder, binary = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test(web_folder, binary)
        except Exception:
            failed += 1
            print("FAIL %s\n%s" % (test.__name__, traceback.format_exc()), flush=True)
        else:
            print("ok   %s (%.1f s)" % (test.__name__, time.monotonic() - started), flush=True)
    if failed:
        sys.exit(1)
