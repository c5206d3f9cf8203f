#!/usr/bin/env python3
"""The browser build's speed and size beside the native binary, in one run.

    bench/web_bench.py [--typed-ahead] BUILD_WEB_FOLDER NATIVE_LORVEX [COMMANDS]

- first prompt: from the start of the page load to the program's first wait for a key (the game
  prompt), in a fresh headless Chromium with an empty profile each time; median of 5;
- per command: the peer game (/work/shared/peer/cave-lorvex) played by the peer's command script
  (moves.py COMMANDS, 2,000 by default), typed ahead into the page at once at the game's first
  prompt; (time of the script - time of a script of no commands) / COMMANDS,
  median of 5 each, as wall time and as processor time (the page's main thread; the native
  process); beside it the native binary's plain stream on the same scripts (median of 15);
- the same, warm: each script played once untimed in the page, then timed in the run after
  "Play again" in the same page, once the browser has optimized the program's code;
- per command one at a time: the first ONE_AT_A_TIME lines of the same script, each typed (with
  Enter) once the program waits for a key with nothing typed ahead, timed until it waits again:
  median and 99th percentile, beside the native binary's mean per command;
- saves: the time of a SAVE in the game, from its Enter to the program's next wait for a key, as
  the 10th save of the game in the browser's storage and as the 300th: the median of the saves
  SAVE_TIMED either side of each (the saves between typed ahead at once);
- sizes: lorvex.wasm and lorvex.js (and lorvex-jspi.*, the build that the page takes where the
  browser suspends WebAssembly itself, as this Chromium does) as built and gzipped (-9).
With --typed-ahead only the per-command figures typed ahead (for builds alternated quickly).
Prints the figures as a Markdown table.
"""

import gzip
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "web"))

from browser_harness import BrowserSession, WebFolder  # noqa: E402

PEER = "/work/shared/peer"
GAME = "cave-lorvex"
RUNS = 5
NATIVE_RUNS = 15  # the native run of the script is short: its median needs more runs
PREFIX = GAME + "\n\n"  # the folder name, then a key for the summary's key wait
ONE_AT_A_TIME = 1000
SAVE_TIMED = 2  # saves timed either side of the 10th and of the 300th
FRAME_MS = 1000 / 60  # one animation frame


def moves(count):
    return subprocess.run([sys.executable, os.path.join(PEER, "moves.py"), str(count)],
                          check=True, capture_output=True, text=True).stdout


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def native_milliseconds(binary, script):
    """(wall, processor) milliseconds of the native binary's plain stream on the script."""
    with tempfile.TemporaryDirectory() as folder:
        shutil.copytree(os.path.join(PEER, GAME), os.path.join(folder, GAME))
        cpu = children_cpu_seconds()
        started = time.perf_counter()
        subprocess.run([binary], cwd=folder, input=(PREFIX + script).encode(),
                       stdout=subprocess.DEVNULL, check=True)
        return (time.perf_counter() - started) * 1e3, (children_cpu_seconds() - cpu) * 1e3


def thread_time(page):
    metrics = page.call("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "ThreadTime")


def start_game(page):
    """Enters the game at the program's first prompt, key by key (a key wait ends only on a key
    typed after it began), and waits for the game's first prompt."""
    page.wait_idle()
    page.type_line(GAME)
    page.wait_idle()
    page.key("Enter")
    page.wait_idle()


def page_milliseconds(site, script, warm=False):
    """(wall, processor) milliseconds from typing the commands into a freshly loaded page, at the
    game's first prompt, until the program ends; the processor time is the page's main thread's.
    Warm: the script is played once untimed first, and timed in the run after "Play again" in
    the same page, whose code the browser has then optimized."""
    with BrowserSession(site.url("index.html")) as page:
        start_game(page)
        if warm:
            page.evaluate(
                "(async () => { const ended = window.lorvexPage.whenEnded();"
                " window.lorvexPage.typeText(%r); await ended; })()" % script)
            page.evaluate("document.getElementById('play-again').click()")
            start_game(page)
        page.call("Performance.enable")
        cpu = thread_time(page)
        wall = page.evaluate(
            "(async () => { const ended = window.lorvexPage.whenEnded(); const start = "
            "performance.now(); window.lorvexPage.typeText(%r); return (await ended) - start; })()"
            % script)
        return wall, (thread_time(page) - cpu) * 1e3


def one_at_a_time_milliseconds(site, lines):
    """The time of each line, typed when the program waits for a key, until it waits again."""
    with BrowserSession(site.url("index.html")) as page:
        start_game(page)
        return page.evaluate(
            "(async () => { const page = window.lorvexPage; const times = [];"
            " for (const line of %s) { if (page.ended) break; const idle = page.whenIdle();"
            " const start = performance.now(); page.typeText(line + '\\n');"
            " times.push((await idle) - start); } return times; })()" % json.dumps(lines))


def save_milliseconds(site, around):
    """The time of each save numbered around those numbers, from its Enter to the program's next
    wait for a key, in a fresh profile; the saves before each group are typed ahead at once."""
    with BrowserSession(site.url("index.html")) as page:
        start_game(page)
        times = {}
        made = 0
        for number in around:
            first = number - SAVE_TIMED
            page.evaluate(
                "new Promise(done => { const page = window.lorvexPage; const idle = page.whenIdle();"
                " page.typeText(%r); idle.then(done); })"
                % "".join("save s%d\n" % n for n in range(made + 1, first)))
            times[number] = [page.evaluate(
                "new Promise(done => { const page = window.lorvexPage; const idle = page.whenIdle();"
                " const started = performance.now(); page.typeText(%r);"
                " idle.then(at => done(at - started)); })" % ("save s%d\n" % n))
                for n in range(first, number + SAVE_TIMED + 1)]
            made = number + SAVE_TIMED
        saved = page.evaluate("window.Module.FS.readdir('/play/%s/SAVES').length" % GAME)
        assert saved >= 2 * made, "the saves were not all made: %d files" % saved
        return times


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def first_prompt_milliseconds(site):
    with BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        return page.evaluate("window.lorvexPage.firstPromptAt")


def medians(pairs):
    """The median of each member of (wall, processor) pairs."""
    return [statistics.median(pair[i] for pair in pairs) for i in range(2)]


def gzipped(path):
    with open(path, "rb") as data:
        return len(gzip.compress(data.read(), 9))


def main(arguments):
    typed_ahead_only = arguments[:1] == ["--typed-ahead"]
    if typed_ahead_only:
        arguments = arguments[1:]
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    web_folder, binary = os.path.abspath(arguments[0]), os.path.abspath(arguments[1])
    count = int(arguments[2]) if len(arguments) == 3 else 2000
    empty, full = moves(0), moves(count)

    page = tempfile.mkdtemp(prefix="lorvex-web-bench-")
    try:
        for name in ("index.html", "page.js", "lorvex.js", "lorvex.wasm", "lorvex-jspi.js",
                     "lorvex-jspi.wasm", "service-worker.js", "manifest.webmanifest"):
            shutil.copy(os.path.join(web_folder, name), page)
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "web_games.py"),
                        os.path.join(page, "games.js"), os.path.join(PEER, GAME)], check=True)
        with WebFolder(page) as site:
            if not typed_ahead_only:
                first = statistics.median(first_prompt_milliseconds(site) for _ in range(RUNS))
            web_empty = medians([page_milliseconds(site, empty) for _ in range(RUNS)])
            web_full = medians([page_milliseconds(site, full) for _ in range(RUNS)])
            warm_empty = medians([page_milliseconds(site, empty, True) for _ in range(RUNS)])
            warm_full = medians([page_milliseconds(site, full, True) for _ in range(RUNS)])
            if not typed_ahead_only:
                alone = one_at_a_time_milliseconds(site, full.splitlines()[:ONE_AT_A_TIME])
                saves = save_milliseconds(site, (10, 300))
    finally:
        shutil.rmtree(page, ignore_errors=True)
    native_empty = medians([native_milliseconds(binary, empty) for _ in range(NATIVE_RUNS)])
    native_full = medians([native_milliseconds(binary, full) for _ in range(NATIVE_RUNS)])
    web_per = [(f - e) / count for f, e in zip(web_full, web_empty)]
    warm_per = [(f - e) / count for f, e in zip(warm_full, warm_empty)]
    native_per = [(f - e) / count for f, e in zip(native_full, native_empty)]

    sizes = {name: (os.path.getsize(path), gzipped(path))
             for name, path in ((name, os.path.join(web_folder, name))
                                for name in ("lorvex.wasm", "lorvex.js", "lorvex-jspi.wasm",
                                             "lorvex-jspi.js", "page.js"))}
    print("| figure | browser | native |")
    print("|---|---|---|")
    if not typed_ahead_only:
        print("| page load to first prompt (median of %d, fresh profile) | %.0f ms | |"
              % (RUNS, first))
    for run, per in (("fresh page", web_per), ("second run in the page", warm_per)):
        for kind, index in (("wall time", 0), ("processor time", 1)):
            print("| per command, peer script of %d commands, %s, %s | %.4f ms | %.4f ms"
                  " (ratio %.2f) |" % (count, run, kind, per[index], native_per[index],
                                       per[index] / native_per[index]))
    if typed_ahead_only:
        print("| load average (1 minute) at the end | %.1f | |" % os.getloadavg()[0])
        return
    print("| per command one at a time, %d commands: median, 99th percentile (one frame: %.1f ms)"
          " | %.2f ms, %.2f ms | %.4f ms (mean) |"
          % (len(alone), FRAME_MS, statistics.median(alone), percentile(alone, 0.99),
             native_per[0]))
    print("| the script of no commands, wall time (page: from its first prompt; native: the "
          "whole process) | %.1f ms | %.1f ms |"
          % (web_empty[0], native_empty[0]))
    print("| a save, the 10th and the 300th of the game in the browser's storage (median of %d)"
          " | %.1f ms, %.1f ms | |" % (2 * SAVE_TIMED + 1, statistics.median(saves[10]),
                                      statistics.median(saves[300])))
    print("| load average (1 minute) at the end | %.1f | |" % os.getloadavg()[0])
    for name, (raw, packed) in sizes.items():
        print("| %s | %d bytes, %d gzipped | |" % (name, raw, packed))
    for build in ("lorvex", "lorvex-jspi"):
        print("| %s.wasm + .js gzipped | %d bytes | |"
              % (build, sizes[build + ".wasm"][1] + sizes[build + ".js"][1]))


if __name__ == "__main__":
    main(sys.argv[1:])
