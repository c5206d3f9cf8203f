#!/usr/bin/env python3
"""Packs game folders for the browser version, and inlines the page's scripts for the one-file page.

    web_games.py GAMES_JS GAME_FOLDER...
        writes GAMES_JS: window.lorvexGames = {folder name: {relative path: base64 bytes}}, every
        file of each folder except what its SAVES folder holds (the browser keeps the saves).
    web_games.py --inline INDEX_HTML OUT_HTML SCRIPT...
        writes OUT_HTML: the page with its script elements replaced by the scripts' text.
"""

import base64
import json
import os
import sys

SAVES = "SAVES"
SCRIPTS_START = "<!-- lorvex scripts -->"
SCRIPTS_END = "<!-- end of lorvex scripts -->"


def pack_games(games_js, folders):
    games = {}
    for folder in folders:
        folder = os.path.abspath(folder)
        files = {}
        for parent, subfolders, names in os.walk(folder):
            relative_parent = os.path.relpath(parent, folder)
            if relative_parent.split(os.sep)[0] == SAVES:
                subfolders[:] = []
                continue
            subfolders.sort()
            for name in sorted(names):
                path = os.path.join(parent, name)
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                relative = os.path.relpath(path, folder).replace(os.sep, "/")
                with open(path, "rb") as data:
                    files[relative] = base64.b64encode(data.read()).decode("ascii")
        games[os.path.basename(folder)] = files
    with open(games_js, "w", encoding="utf-8") as out:
        out.write("window.lorvexGames = %s;\n" % json.dumps(games, indent=0, sort_keys=True))


def inline(index_html, out_html, scripts):
    with open(index_html, encoding="utf-8") as page:
        text = page.read()
    start, end = text.index(SCRIPTS_START), text.index(SCRIPTS_END) + len(SCRIPTS_END)
    # The page knows that it holds its game alone, and starts it.
    inlined = ["<script>window.lorvexOneFile = true;</script>"]
    for script in scripts:
        with open(script, encoding="utf-8") as source:
            code = source.read()
        if "</script" in code.lower():
            sys.exit("%s holds a closing script tag and cannot be inlined" % script)
        inlined.append("<script>\n%s\n</script>" % code)
    with open(out_html, "w", encoding="utf-8") as out:
        out.write(text[:start] + "\n".join(inlined) + text[end:])


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "--inline":
        inline(arguments[1], arguments[2], arguments[3:])
    elif len(arguments) >= 2:
        pack_games(arguments[0], arguments[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
