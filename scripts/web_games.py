#!/usr/bin/env python3
"""Packs game folders for the browser version, and inlines the page's scripts for the one-file page.

    web_games.py GAMES_JS GAME_FOLDER...
        writes GAMES_JS: window.lorvexGames = {folder name: {relative path: base64 bytes}}, the
        game's own files of each folder: not its saves (the browser keeps those), its inventory
        or scratch file (a game starts with an empty inventory), dotfiles or editor backups.
    web_games.py --inline INDEX_HTML OUT_HTML SCRIPT...
        writes OUT_HTML: the page with its script elements replaced by the scripts' text.
"""

import base64
import json
import os
import sys

SAVES = "SAVES"
# What a playtest leaves in a game folder's top: the inventory and the copy scratch file.
PLAY_FILES = {"inv.vex", "tmpinv"}
BACKUP_ENDINGS = ("~", ".swp", ".swo", ".bak", ".orig")
# Inside a script element these would end it early or keep it from ending.
UNSAFE_IN_SCRIPT = ("<!--", "<script", "</script")


def is_own_file(relative_parts):
    """Whether a file (its path below the game folder, as parts) belongs to the game."""
    if relative_parts[0].upper() == SAVES:
        return False
    if len(relative_parts) == 1 and relative_parts[0].lower() in PLAY_FILES:
        return False
    for part in relative_parts:
        if part.startswith(".") or (part.startswith("#") and part.endswith("#")):
            return False
    return not relative_parts[-1].lower().endswith(BACKUP_ENDINGS)
SCRIPTS_START = "<!-- lorvex scripts -->"
SCRIPTS_END = "<!-- end of lorvex scripts -->"


def pack_games(games_js, folders):
    games = {}
    for folder in folders:
        folder = os.path.abspath(folder)
        files = {}
        for parent, subfolders, names in os.walk(folder):
            subfolders.sort()
            for name in sorted(names):
                path = os.path.join(parent, name)
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                relative = os.path.relpath(path, folder).replace(os.sep, "/")
                if not is_own_file(relative.split("/")):
                    continue
                with open(path, "rb") as data:
                    files[relative] = base64.b64encode(data.read()).decode("ascii")
        games[os.path.basename(folder)] = files
    with open(games_js, "w", encoding="utf-8") as out:
        # A file's name may hold anything; "<" escaped, no name can end or break the script
        # element the one-file page puts this in.
        text = json.dumps(games, indent=0, sort_keys=True).replace("<", "\\u003c")
        out.write("window.lorvexGames = %s;\n" % text)


def inline(index_html, out_html, scripts):
    with open(index_html, encoding="utf-8") as page:
        text = page.read()
    start, end = text.index(SCRIPTS_START), text.index(SCRIPTS_END) + len(SCRIPTS_END)
    # The page knows that it holds its game alone, and starts it.
    inlined = ["<script>window.lorvexOneFile = true;</script>"]
    for script in scripts:
        with open(script, encoding="utf-8") as source:
            code = source.read()
        for unsafe in UNSAFE_IN_SCRIPT:
            if unsafe in code.lower():
                sys.exit("%s holds %s and cannot be inlined in a script element" % (script, unsafe))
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
