"""Every stop signal (SIGTERM, SIGINT, SIGHUP) ends the program promptly whatever it is doing:
with a FIFO where a room file should be, in the middle of reading a huge sparse room file, and
in the middle of a description of a million lines. The terminal is restored and the exit status
is 0. The time from the signal to the end is measured and shown; the bound asserted is loose,
for busy machines, the figure itself goes into the report."""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from terminal_harness import TemporaryFolder, TerminalSession, run_tests, write_game  # noqa: E402

LOOSE_BOUND = 2.0  # seconds; what a loaded two-core machine still meets
HUGE_SPARSE_SIZE = 1 << 40  # a terabyte of holes


def fifo_room(folder):
    write_game(folder, "g", "Stop", "hall", "You", "10", {})
    os.makedirs(os.path.join(folder, "g", "rooms"), exist_ok=True)
    os.mkfifo(os.path.join(folder, "g", "rooms", "hall.rm"))
    # A FIFO is no file: it is refused at once, and the program waits at the end's key.
    return "file corrupted or not found."


def sparse_room(folder):
    write_game(folder, "g", "Stop", "hall", "You", "10", {})
    path = os.path.join(folder, "g", "rooms", "hall.rm")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as room:
        room.write(b"[LORVEX ROOM]\r\nHall\r\n&DESC\r\n")
        room.truncate(HUGE_SPARSE_SIZE)
    return None  # busy reading: nothing more is shown


DESCRIPTION_LINES = 5000000  # a few seconds of printing, far more than a signal needs
_long_room = []


def long_description(folder):
    write_game(folder, "g", "Stop", "hall", "You", "10", {})
    # Written once and linked into each run's game: a room file is read, never written.
    if not _long_room:
        shared = tempfile.mkdtemp(prefix="lorvex-long-room-")
        path = os.path.join(shared, "hall.rm")
        with open(path, "wb") as room:
            room.write(b"[LORVEX ROOM]\r\nHall\r\n&DESC\r\n")
            room.writelines(b"line %d\r\n" % i for i in range(DESCRIPTION_LINES))
            room.write(b"%H\r\n")
        _long_room.append(path)
    os.makedirs(os.path.join(folder, "g", "rooms"), exist_ok=True)
    os.link(_long_room[0], os.path.join(folder, "g", "rooms", "hall.rm"))
    return None  # busy printing: nothing is presented until it waits


SITUATIONS = {
    "a FIFO as the room file": fifo_room,
    "a read of a huge sparse room file": sparse_room,
    "a description of millions of lines": long_description,
}


def test_every_stop_signal_ends_promptly(binary):
    report = []
    for name, make in SITUATIONS.items():
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with TemporaryFolder() as folder:
                shown = make(folder)
                with TerminalSession(binary, folder) as session:
                    session.wait_for("What game should I load?")
                    session.send_line("g")
                    session.wait_for("Press any key...")
                    session.send(" ")
                    if shown:
                        session.wait_for(shown)
                    else:
                        session.wait_input_taken()
                    sent = time.monotonic()
                    session.signal(number)
                    status = session.wait_exit()
                    took = time.monotonic() - sent
                    what = "%s, %s" % (name, signal.Signals(number).name)
                    assert status == 0, "%s: exit status %s" % (what, status)
                    session.assert_terminal_restored()
                    assert took < LOOSE_BOUND, "%s: ended %.3f s after the signal" % (what, took)
                    report.append("%s: %.1f ms" % (what, took * 1000))
    for path in _long_room:
        shutil.rmtree(os.path.dirname(path), ignore_errors=True)
    print("[ stop signals ] " + "; ".join(report))


if __name__ == "__main__":
    run_tests([test_every_stop_signal_ends_promptly])
