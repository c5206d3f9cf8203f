#!/usr/bin/env python3
"""The browser build's speed and size beside the native binary, in one run.

    bench/web_bench.py BUILD_WEB_FOLDER NATIVE_LORVEX [COMMANDS]

- first prompt: from the start of the page load to the program's first wait for a key (the game
  prompt), in a fresh headless Chromium with an empty profile each time; median of 5;
- per command: the peer game (/work/shared/peer/cave-lorvex) played by the peer's command script
  (moves.py COMMANDS, 2,000 by default), typed ahead into the page at once at the game's first
  prompt; (time of the script - time of a script of no commands) / COMMANDS,
  median of 5 each; beside it the native binary's plain stream on the same scripts;
- sizes: lorvex.wasm and lorvex.js as built and gzipped (-9).
Prints the figures as a Markdown table.
"""

import gzip
import os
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
PREFIX = GAME + "\n\n"  # the folder name, then a key for the summary's key wait


def moves(count):
    return subprocess.run([sys.executable, os.path.join(PEER, "moves.py"), str(count)],
                          check=True, capture_output=True, text=True).stdout


def native_seconds(binary, script):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copytree(os.path.join(PEER, GAME), os.path.join(folder, GAME))
        started = time.perf_counter()
        subprocess.run([binary], cwd=folder, input=(PREFIX + script).encode(),
                       stdout=subprocess.DEVNULL,
                       check=True)
        return time.perf_counter() - started


def page_milliseconds(site, script):
    """Milliseconds from typing the commands into a freshly loaded page, at the game's first
    prompt, until the program ends. The game is entered first, key by key: a key wait ends only
    on a key typed after it began."""
    with BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.type_line(GAME)
        page.wait_idle()
        page.key("Enter")
        page.wait_idle()
        return page.evaluate(
            "(async () => { const ended = window.lorvexPage.whenEnded(); const start = "
            "performance.now(); window.lorvexPage.typeText(%r); return (await ended) - start; })()"
            % script)


def first_prompt_milliseconds(site):
    with BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        return page.evaluate("window.lorvexPage.firstPromptAt")


def gzipped(path):
    with open(path, "rb") as data:
        return len(gzip.compress(data.read(), 9))


def main(arguments):
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    web_folder, binary = os.path.abspath(arguments[0]), os.path.abspath(arguments[1])
    count = int(arguments[2]) if len(arguments) == 3 else 2000
    empty, full = moves(0), moves(count)

    page = tempfile.mkdtemp(prefix="lorvex-web-bench-")
    try:
        for name in ("index.html", "page.js", "lorvex.js", "lorvex.wasm"):
            shutil.copy(os.path.join(web_folder, name), page)
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "web_games.py"),
                        os.path.join(page, "games.js"), os.path.join(PEER, GAME)], check=True)
        with WebFolder(page) as site:
            first = statistics.median(first_prompt_milliseconds(site) for _ in range(RUNS))
            web_empty = statistics.median(page_milliseconds(site, empty) for _ in range(RUNS))
            web_full = statistics.median(page_milliseconds(site, full) for _ in range(RUNS))
    finally:
        shutil.rmtree(page, ignore_errors=True)
    native_empty = statistics.median(native_seconds(binary, empty) for _ in range(RUNS)) * 1e3
    native_full = statistics.median(native_seconds(binary, full) for _ in range(RUNS)) * 1e3

    web_per = (web_full - web_empty) / count
    native_per = (native_full - native_empty) / count
    wasm = os.path.join(web_folder, "lorvex.wasm")
    js = os.path.join(web_folder, "lorvex.js")
    sizes = {name: (os.path.getsize(path), gzipped(path))
             for name, path in (("lorvex.wasm", wasm), ("lorvex.js", js),
                                ("page.js", os.path.join(web_folder, "page.js")))}
    print("| figure | browser | native |")
    print("|---|---|---|")
    print("| page load to first prompt (median of %d, fresh profile) | %.0f ms | |" % (RUNS, first))
    print("| per command, peer script of %d commands | %.4f ms | %.4f ms (ratio %.2f) |"
          % (count, web_per, native_per, web_per / native_per))
    print("| the script of no commands (start-up and quit) | %.1f ms | %.1f ms |"
          % (web_empty, native_empty))
    for name, (raw, packed) in sizes.items():
        print("| %s | %d bytes, %d gzipped | |" % (name, raw, packed))
    print("| .wasm + .js gzipped | %d bytes | |"
          % (sizes["lorvex.wasm"][1] + sizes["lorvex.js"][1]))


if __name__ == "__main__":
    main(sys.argv[1:])
