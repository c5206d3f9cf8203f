"""Runs the real lorvex binary in a pseudo-terminal and reads its screen through a terminal
emulator (pyte), so end-to-end tests see what a player sees.

    with TerminalSession(binary, folder) as session:
        session.wait_for("What game should I load?")
        session.send("0" + ENTER)
        assert session.wait_exit() == 0
        session.assert_terminal_restored()

Rows and columns count from 1, as on the program's own screen. Every wait polls the emulated
screen until a condition holds or a timeout passes (generous by default, for busy machines);
nothing here sleeps for a fixed time.
"""

import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import traceback

import pyte

DEFAULT_TIMEOUT = 20.0

# Keys as a terminal of type xterm-256color sends them while the program has the keypad on.
ENTER = "\r"
ESC = "\x1b"
BACKSPACE = "\x7f"
TAB = "\t"
UP = "\x1bOA"
DOWN = "\x1bOB"
RIGHT = "\x1bOC"
LEFT = "\x1bOD"
HOME = "\x1bOH"
END = "\x1bOF"
INSERT = "\x1b[2~"
DELETE = "\x1b[3~"
CTRL_LEFT = "\x1b[1;5D"
CTRL_RIGHT = "\x1b[1;5C"
CTRL_HOME = "\x1b[1;5H"
CTRL_END = "\x1b[1;5F"


def ctrl(letter):
    """The control code that Ctrl and this letter type, such as ctrl("c") for Ctrl-C."""
    return chr(ord(letter.upper()) - 64)


class _Screen(pyte.Screen):
    """pyte's screen with the repeat control (CSI n b) that curses uses for runs of a character."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self._last_drawn = " "

    def draw(self, data):
        super().draw(data)
        if data:
            self._last_drawn = data[-1]

    def repeat_last_character(self, count=1, *args, **kwargs):
        self.draw(self._last_drawn * max(count or 1, 1))

    def erase_in_display(self, how=0, *args, **kwargs):
        # Erasing gives every cell of the erased rows the current colours (as a terminal with
        # background colour erase does), cells never written to included.
        rows = {0: range(self.cursor.y + 1, self.lines), 1: range(self.cursor.y)}.get(
            how, range(self.lines))
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        self.dirty.update(rows)
        if how in (0, 1):
            self.erase_in_line(how)


class _Stream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last_character")
    events = pyte.ByteStream.events | {"repeat_last_character"}


def _set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def _child_setup(ignored_signals):
    def setup():
        # Runs in the child after it became a session leader: its standard input, the pty,
        # becomes its controlling terminal, so resizes and hang-ups reach it as from a real one.
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        for number in ignored_signals:
            signal.signal(number, signal.SIG_IGN)

    return setup


def _environment(folder, term="xterm-256color"):
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": folder,
        "TERM": term,
        "LC_ALL": "C.UTF-8",
    }
    # Sanitizer builds take their options from the environment of the test run.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    return environment


def _with(environment, changes):
    environment = dict(environment)
    for name, value in changes.items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return environment


class TerminalSession:
    """The program running in an emulated terminal of rows x columns, in the given folder.
    ignored_signals are ignored from the start, as nohup does for SIGHUP; term is the terminal
    type the program is told; environment adds to (or, with None values, takes from) the
    variables it is given."""

    def __init__(self, binary, folder, rows=25, columns=80, ignored_signals=(),
                 term="xterm-256color", environment=None):
        self.master, self.slave = os.openpty()
        _set_size(self.slave, rows, columns)
        # The test keeps the slave side open: after the program has ended, its terminal modes
        # can still be read from it.
        self.initial_modes = termios.tcgetattr(self.slave)
        self.screen = _Screen(columns, rows)
        self._stream = _Stream(self.screen)
        self.raw = bytearray()
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [binary],
            cwd=folder,
            env=_with(_environment(folder, term), environment or {}),
            stdin=self.slave,
            stdout=self.slave,
            stderr=self._stderr,
            start_new_session=True,
            preexec_fn=_child_setup(ignored_signals),
            close_fds=True,
        )
        os.set_blocking(self.master, False)
        self.returncode = None

    # ---- Lifetime ------------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None
        self._stderr.close()

    def hang_up(self):
        """Closes the terminal as closing its window does: the program gets a hang-up."""
        os.close(self.master)
        self.master = None

    # ---- Output --------------------------------------------------------------------------------

    def _pump(self, timeout):
        """Feeds what the program wrote within timeout seconds to the emulator; True if any."""
        if self.master is None:  # hung up: there is no more output to read
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        got = False
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:  # the terminal was hung up
                break
            if not data:
                break
            got = True
            self.raw += data
            self._stream.feed(data)
        return got

    def wait_for(self, condition, timeout=DEFAULT_TIMEOUT):
        """Waits until the screen shows the text, or until condition(session) is true."""
        if isinstance(condition, str):
            text = condition
            condition = lambda session: text in session.text()
            description = repr(text)
        else:
            description = getattr(condition, "__name__", "the condition")
        deadline = time.monotonic() + timeout
        while True:
            if condition(self):
                return
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(
                    "timed out after %.0f s waiting for %s; the screen:\n%s\nstderr:\n%s"
                    % (timeout, description, self.dump(), self.stderr_text())
                )
            self._pump(min(remaining, 0.05))

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end and gives its exit status (negative: killed by signal)."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError(
                    "the program did not end within %.0f s; the screen:\n%s"
                    % (timeout, self.dump())
                )
            self._pump(0.05)
        while self._pump(0):
            pass
        self.returncode = self.process.returncode
        return self.returncode

    def stderr_text(self):
        self._stderr.seek(0)
        return self._stderr.read().decode("utf-8", "replace")

    # ---- Input ---------------------------------------------------------------------------------

    def send(self, keys):
        """Types keys: a text (sent as UTF-8, control characters included) or raw bytes."""
        data = keys.encode("utf-8") if isinstance(keys, str) else bytes(keys)
        os.write(self.master, data)

    def send_line(self, text):
        self.send(text + ENTER)

    def pending_input(self):
        """How many bytes sent to the program it has not read yet."""
        count = fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", count)[0]

    def wait_input_taken(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has read everything sent to it (for keys that change nothing
        on the screen, before the next step depends on their having been read)."""
        self.wait_for(lambda session: session.pending_input() == 0, timeout)

    def signal(self, number):
        self.process.send_signal(number)

    def resize(self, rows, columns):
        """Changes the terminal's size as a window resize does, and tells the program so."""
        _set_size(self.master, rows, columns)
        self.screen.resize(rows, columns)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGWINCH)

    # ---- The screen ----------------------------------------------------------------------------

    def row(self, row):
        """The text of a row (from 1), trailing blanks removed."""
        return self.screen.display[row - 1].rstrip()

    def text(self):
        return "\n".join(self.screen.display)

    def cell(self, row, column):
        """The character shown at row and column (from 1)."""
        return self.screen.buffer[row - 1][column - 1].data

    def fg(self, row, column):
        """The foreground colour at row and column: a name such as "white", "black", "default"."""
        return self.screen.buffer[row - 1][column - 1].fg

    def bg(self, row, column):
        return self.screen.buffer[row - 1][column - 1].bg

    def cursor(self):
        """The cursor's (row, column), from 1."""
        return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def dump(self):
        lines = self.screen.display
        return "\n".join("%2d|%s|" % (number + 1, line) for number, line in enumerate(lines))

    # ---- The terminal after the end ------------------------------------------------------------

    def terminal_modes(self):
        """The pty's current termios attributes (as termios.tcgetattr gives them)."""
        return termios.tcgetattr(self.slave)

    def line_mode_and_echo(self):
        lflag = self.terminal_modes()[3]
        return bool(lflag & termios.ECHO), bool(lflag & termios.ICANON)

    def assert_terminal_restored(self, alternate_screen=True):
        """Echo and line mode are on, the cursor was made visible and the main screen is back.
        alternate_screen=False: the program was not expected to take the screen over at all."""
        echo, line_mode = self.line_mode_and_echo()
        assert echo and line_mode, "echo %s, line mode %s after the end" % (echo, line_mode)
        assert self.terminal_modes() == self.initial_modes, "terminal modes differ from the start"
        raw = bytes(self.raw)
        screens = re.findall(rb"\x1b\[\?(?:1049|1047|47)([hl])", raw)
        if alternate_screen:
            assert screens and screens[-1] == b"l", "alternate screen not left: %r" % raw[-120:]
        else:
            assert not screens, "the alternate screen was used: %r" % raw[-120:]
        cursors = re.findall(rb"\x1b\[\?25([hl])", raw)
        assert not cursors or cursors[-1] == b"h", "the cursor stays hidden: %r" % raw[-120:]
        assert not self.screen.cursor.hidden, "the cursor stays hidden"


    def _split_at_leaving(self):
        raw = bytes(self.raw)
        leaving = raw.rfind(b"\x1b[?1049l")
        assert leaving >= 0, "the alternate screen was never left: %r" % raw[-120:]
        return raw[:leaving], raw[leaving + len(b"\x1b[?1049l"):]

    def last_game_screen(self):
        """The rows the program showed last before it left the alternate screen, trailing
        blanks removed."""
        before, _ = self._split_at_leaving()
        screen = _Screen(self.screen.columns, self.screen.lines)
        _Stream(screen).feed(before)
        return [line.rstrip() for line in screen.display]

    def text_after_exit(self):
        """What the program wrote to the normal screen after giving the terminal back, without
        the terminal library's own mode resets that come first; lines end with LF."""
        _, after = self._split_at_leaving()
        after = re.sub(rb"^(?:\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|\r)*", b"", after)
        return after.replace(b"\r\n", b"\n").decode("utf-8")


class TemporaryFolder:
    """A fresh folder for one test, removed afterwards; optionally holding copies of games."""

    def __init__(self, *games):
        self.path = tempfile.mkdtemp(prefix="lorvex-e2e-")
        for game in games:
            shutil.copytree(game, os.path.join(self.path, os.path.basename(game.rstrip("/"))))

    def __enter__(self):
        return self.path

    def __exit__(self, *exception):
        shutil.rmtree(self.path, ignore_errors=True)


def write_game(folder, name, title, first_room, character, maximum, rooms, actions=None):
    """Writes a game folder: rooms maps a room id to the lines of its file (bytes or text).
    Lines end with CR LF, as game files do."""

    def write(path, lines):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            for line in lines:
                out.write((line if isinstance(line, bytes) else line.encode("latin-1")) + b"\r\n")

    game = os.path.join(folder, name)
    write(os.path.join(game, "int.vex"), ["[LORVEX]", title, first_room, character, str(maximum)])
    for room, lines in rooms.items():
        write(os.path.join(game, "rooms", room + ".rm"), lines)
    if actions is not None:
        write(os.path.join(game, "act.vex"), actions)
    return game


def source_dir():
    """The repository's top folder (where games/ is)."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_plain(binary, folder, stdin_bytes, timeout=DEFAULT_TIMEOUT, **popen):
    """Runs the program on pipes (no terminal); gives (exit status, stdout bytes, stderr text)."""
    completed = subprocess.run(
        [binary],
        cwd=folder,
        env=_environment(folder),
        input=stdin_bytes,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=timeout,
        **popen,
    )
    return completed.returncode, completed.stdout, completed.stderr.decode("utf-8", "replace")


def run_tests(tests):
    """Runs test functions, each given the binary path from the command line; exit 1 on failure.
    Give the function names of one script to main: run_tests([test_a, test_b])."""
    if len(sys.argv) != 2:
        sys.exit("usage: %s path-to-lorvex" % sys.argv[0])
    binary = os.path.abspath(sys.argv[1])
    failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test(binary)
        except Exception:  # report every test, then fail the script
            failed += 1
            print("FAIL %s\n%s" % (test.__name__, traceback.format_exc()), flush=True)
        else:
            print("ok   %s (%.1f s)" % (test.__name__, time.monotonic() - started), flush=True)
    if failed:
        sys.exit(1)


LIGHTHOUSE = os.path.join(source_dir(), "games", "lighthouse")


def enter_lighthouse(session):
    """Loads the bundled game and passes its prologue's two pauses: the player stands on the
    shore at the prompt."""
    session.wait_for("What game should I load?")
    session.send_line("lighthouse")
    session.wait_for("Press any key...")
    session.send(" ")
    session.wait_for("Press any key to continue...")
    session.send(" ")
    session.wait_for(lambda s: s.text().count("Press any key to continue...") == 2)
    session.send(" ")
    session.wait_for(lambda s: s.row(1).startswith(" Rocky Shore") and "Keeper>" in s.text())
