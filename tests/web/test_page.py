"""The page in headless Chromium: start-up and the game prompt, only changed rows redrawn, the
line editor's keys, every byte of a game text as its glyph, saves kept over a reload, the end and
"Play again", a folder from the picker, and the one-file page opened from the disk. Screens are
compared with the terminal's for the same keys, cell for cell."""

import os
import shutil
import subprocess
import sys
import tempfile

from web_e2e import (CTRL, HERE, SOURCE, BrowserSession, WebFolder, assert_same_screens,
                     line_keys, run_tests, terminal, terminal_screens, walkthroughs, web_screens)
from browser_harness import WITHOUT_JSPI, choose_folder

sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import test_hostile_text as hostile  # noqa: E402

BANNER = "Lor-VEX v1.00b build 180708"
GAME_PROMPT = "What game should I load? (0 to exit) "
PACK_GAMES = os.path.join(SOURCE, "scripts", "web_games.py")


def same_as_terminal(web_folder, binary, steps, games=(terminal.LIGHTHOUSE,), page="index.html",
                     what="keys"):
    with terminal.TemporaryFolder(*games) as folder:
        term, ended = terminal_screens(binary, folder, steps)
    with WebFolder(web_folder) as site, BrowserSession(site.url(page)) as session:
        web = web_screens(session, steps)
        assert_same_screens(web, term, ended, what)
        return session.log_lines()


class PageWithGames:
    """A copy of the built page whose bundle holds these game folders instead."""

    def __init__(self, web_folder, *games):
        self.path = tempfile.mkdtemp(prefix="lorvex-web-")
        for name in ("index.html", "page.js", "lorvex.js", "lorvex.wasm", "lorvex-jspi.js",
                     "lorvex-jspi.wasm", "service-worker.js", "manifest.webmanifest"):
            shutil.copy(os.path.join(web_folder, name), self.path)
        subprocess.run([sys.executable, PACK_GAMES, os.path.join(self.path, "games.js")] + list(games),
                       check=True)

    def __enter__(self):
        return self.path

    def __exit__(self, *exception):
        shutil.rmtree(self.path, ignore_errors=True)


def test_start_up_and_game_prompt(web_folder, binary):
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        rows = page.rows()
        assert len(rows) == 25 and all(len(row) == 80 for row in rows), rows
        assert rows[0].rstrip() == BANNER and rows[1] == GAME_PROMPT.ljust(80), page.dump()
        assert page.cursor() == (2, len(GAME_PROMPT) + 1)
        # The grid is hidden from assistive technology; the live region has what was printed.
        assert page.evaluate("document.getElementById('screen').getAttribute('aria-hidden')") == "true"
        assert page.evaluate("document.getElementById('log').getAttribute('role')") == "log"
        assert page.evaluate("document.getElementById('status').getAttribute('role')") == "status"
        assert page.log_lines() == [BANNER, GAME_PROMPT]
        assert page.errors == [], page.errors
        # The program that suits the browser, and only that one: the build that suspends itself
        # where the browser cannot suspend WebAssembly.
        wanted = "lorvex.js" if os.environ.get(WITHOUT_JSPI) else "lorvex-jspi.js"
        loaded = page.evaluate("performance.getEntriesByType('resource').map(entry =>"
                               " entry.name.split('/').pop()).filter(name => name.startsWith('lorvex'))")
        assert sorted(loaded) == [wanted, wanted.replace(".js", ".wasm")], loaded
    same_as_terminal(web_folder, binary, [], what="start-up")


def test_only_changed_rows_are_drawn(web_folder, binary):
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.evaluate("window.changedRows = new Set(); new MutationObserver(changes => changes"
                      ".forEach(change => { let node = change.target; while (node.parentNode && "
                      "node.parentNode.id !== 'screen') node = node.parentNode; "
                      "window.changedRows.add(Array.from(node.parentNode.children).indexOf(node) + 1); }))"
                      ".observe(document.getElementById('screen'), {childList: true, subtree: true, "
                      "characterData: true}); true")
        page.key("x")
        page.wait_for("window.lorvexPage.idle() && window.changedRows.size > 0")
        assert page.evaluate("Array.from(window.changedRows)") == [2]


def test_line_editor_keys(web_folder, binary):
    keys = list("hello world") + [
        ("Home", 0), ("ArrowRight", 0), ("Insert", 0), "X", ("End", 0), ("Backspace", 0),
        ("ArrowLeft", CTRL), ("Delete", 0), ("ArrowRight", CTRL), ("ArrowLeft", 0), ("Tab", 0),
        "!", ("ArrowUp", 0), ("Home", CTRL), ("ArrowRight", 0), ("e", CTRL), ("Escape", 0),
        "a", ",", "b", ("Enter", 0), "\"", "c", ",", "d", ("ArrowLeft", 0), ("ArrowLeft", 0),
        ("r", CTRL), "e", ("k", CTRL), ("u", CTRL), "q", ("c", CTRL)]
    same_as_terminal(web_folder, binary, [[key] for key in keys], what="line editor")


def test_soft_keyboard_and_a_phone_sized_window(web_folder, binary):
    """What a phone's keyboard types arrives as text in the focused input element; the screen
    is scaled to the window's width."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.call("Emulation.setDeviceMetricsOverride", width=390, height=844,
                  deviceScaleFactor=3, mobile=True)
        page.wait_for("document.getElementById('console').getBoundingClientRect().width <= 390",
                      "the screen to fit the phone's width")
        page.wait_idle()
        assert page.evaluate("document.activeElement.id") == "keys"
        page.call("Input.insertText", text="0")
        page.wait_for("document.querySelectorAll('#screen > div')[1].textContent.includes('exit)"
                      " 0')", "the typed text on the screen")
        page.call("Input.insertText", text="\n")
        page.wait_ended()


def test_every_byte_shows_as_its_glyph(web_folder, binary):
    with terminal.TemporaryFolder() as games:
        hostile.make_game(games)
        game = os.path.join(games, "hostile")
        steps = [line_keys("hostile"), [" "], line_keys("shout"), line_keys("look")]
        with PageWithGames(web_folder, game) as page:
            log = same_as_terminal(page, binary, steps, games=(game,), what="every byte")
        shown = "".join(log)
        for line in hostile.LINES:
            assert hostile.expected_row(line) in shown, hostile.expected_row(line)


def entry_and_save(lines):
    """From a walkthrough with a SAVE: the lines up to and including the save, the lines that
    enter the game (its name and the key waits after it), and the save's name."""
    for number, line in enumerate(lines):
        if line.lower().startswith("save "):
            entry = [lines[0]]
            for following in lines[1:]:
                if following:
                    break
                entry.append(following)
            return lines[:number + 1], entry, line.split(None, 1)[1]
    return None


def test_saves_survive_a_reload(web_folder, binary):
    found = [entry_and_save(lines) for _, lines in walkthroughs()]
    found = [f for f in found if f]
    assert found, "no walkthrough saves a game"
    played, entry, name = found[0]
    again = [line_keys(line) for line in entry + ["load " + name, "inv"]]
    with terminal.TemporaryFolder(terminal.LIGHTHOUSE) as folder:
        terminal_screens(binary, folder, [line_keys(line) for line in played])
        term, ended = terminal_screens(binary, folder, again)
    profile = tempfile.mkdtemp(prefix="lorvex-profile-")
    try:
        with WebFolder(web_folder) as site:
            with BrowserSession(site.url("index.html"), profile=profile) as page:
                web_screens(page, [line_keys(line) for line in played])
                page.reload()
                web = web_screens(page, again)
                assert_same_screens(web, term, ended, "load after a reload")
                status = "".join(web[-1]["rows"][0]).strip()
                assert page.status_text() == status, (page.status_text(), status)
            # The browser closed and started again: the save is still there.
            with BrowserSession(site.url("index.html"), profile=profile) as page:
                assert_same_screens(web_screens(page, again), term, ended, "load after a restart")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def test_end_and_play_again(web_folder, binary):
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.type_line("0")
        page.wait_ended()
        ended_rows = page.rows()
        assert ended_rows[1].startswith(GAME_PROMPT + "0"), page.dump()
        assert page.evaluate("document.activeElement.id") == "play-again"
        page.key("x")  # keys after the end go nowhere
        assert page.rows() == ended_rows
        page.evaluate("document.getElementById('play-again').click(), true")
        page.wait_idle()
        assert page.evaluate("window.lorvexPage.runs") == 2
        assert page.rows()[0].rstrip() == BANNER and page.rows()[1] == GAME_PROMPT.ljust(80)
        page.type_line("lighthouse")
        page.wait_idle()
        page.key("c", CTRL)
        page.wait_ended()
        assert "*Break*" in "".join(page.rows()), page.dump()
        page.evaluate("document.getElementById('play-again').click(), true")
        page.wait_idle()
        log = page.log_lines()
        broken = [line for line in log if "*Break*" in line]
        assert broken and all(BANNER not in line for line in broken), log
        assert log[-2:] == [BANNER, GAME_PROMPT], log[-4:]


def assert_ends_as_the_terminal(web_folder, binary, steps, games, what):
    with terminal.TemporaryFolder(*games) as folder:
        term, ended = terminal_screens(binary, folder, steps)
    assert ended, "%s: the terminal's program did not end" % what
    with PageWithGames(web_folder, *games) as page_folder, WebFolder(page_folder) as site, \
            BrowserSession(site.url("index.html")) as page:
        assert_same_screens(web_screens(page, steps), term, ended, what)
        page.wait_ended()


def test_a_lost_game_answered_n_and_a_trap_end_the_program(web_folder, binary):
    """"Try again?" answered N, and a failure that ends the program after its key wait: the last
    screen stays, as on the terminal, with "Play again"."""
    for name, lines in walkthroughs():
        answers = [number for number, line in enumerate(lines) if line.lower() == "y"]
        if answers:
            steps = [line_keys(line) for line in lines[:answers[0]] + ["n"]]
            assert_ends_as_the_terminal(web_folder, binary, steps, (terminal.LIGHTHOUSE,),
                                        name + " answered N")
            break
    else:
        raise AssertionError("no walkthrough answers a lost game")
    with terminal.TemporaryFolder() as games:
        # The first room's file is missing: the header names it, the room cannot be read.
        terminal.write_game(games, "broken", "Broken", "nowhere", "P", 1, {})
        steps = [line_keys("broken"), [" "], [" "]]
        assert_ends_as_the_terminal(web_folder, binary, steps, (os.path.join(games, "broken"),),
                                    "a failure's end")


def test_folder_from_the_picker_plays(web_folder, binary):
    with terminal.TemporaryFolder() as games:
        terminal.write_game(games, "Picked", "Picked Game", "hall", "Tester", 9, {
            "hall": ["[LORVEX ROOM]", "The Hall", "&DESC", "A hall picked from the disk.", "%H",
                     "[ACTION]", "@WAVE", "SAY \"You wave.\"", "SCORE 3", "END"]})
        game = os.path.join(games, "Picked")
        steps = [line_keys("picked"), [" "], line_keys("wave"), line_keys("quit")]
        with terminal.TemporaryFolder(game) as folder:
            term, ended = terminal_screens(binary, folder, steps)
        with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
            page.wait_idle()
            # Opened by keyboard and cancelled: the focus goes back to the game.
            page.call("Page.setInterceptFileChooserDialog", enabled=True)
            page.evaluate("document.getElementById('open-folder').focus(), true")
            page.key("Enter")
            page.evaluate("document.getElementById('folder-picker').dispatchEvent("
                          "new Event('cancel')), true")
            assert page.evaluate("document.activeElement.id") == "keys"
            choose_folder(page, "#folder-picker", game)
            page.wait_for("document.getElementById('notice').textContent.includes('Picked')")
            assert page.evaluate("document.activeElement.id") == "keys"
            web = web_screens(page, steps)
            assert_same_screens(web, term, ended, "picked folder")


def test_one_file_page_from_the_disk(web_folder, binary):
    single = os.path.join(web_folder, "lighthouse.html")
    assert os.path.exists(single), "build the one-file page first: scripts/web.sh --single-file"
    name, lines = walkthroughs()[0]
    steps = [line_keys(line) for line in lines[:6]]
    with terminal.TemporaryFolder(terminal.LIGHTHOUSE) as folder:
        term, ended = terminal_screens(binary, folder, steps)
    with tempfile.TemporaryDirectory() as alone:
        shutil.copy(single, alone)
        with BrowserSession("file://" + os.path.join(alone, "lighthouse.html")) as page:
            # The page answers the game prompt with its game itself.
            assert_same_screens(web_screens(page, steps[1:]), term[1:], ended, "one-file page")
            assert page.evaluate("document.getElementById('games').textContent") == \
                "This page holds the game lighthouse."
            assert page.evaluate("document.title") == "The Old Lighthouse \u2013 lorvex"



def test_one_file_page_holds_only_the_games_own_files(web_folder, binary):
    """A playtested folder (an inventory, its scratch file, saves, dotfiles, editor backups) and
    a file whose name and text would break a script element: the one-file page starts, and holds
    the game's own files only."""
    single_js = os.path.join(os.path.dirname(web_folder), "web-wasm", "lorvex-single.js")
    own = {"<!--<script>": "</script><!--<script>-->"}
    left_out = {"inv.vex": "1", "TMPINV": "1", "SAVES/a.sav": "1", ".git/config": "1",
                ".notes": "1", "rooms/shore.rm~": "1", "rooms/.shore.rm.swp": "1", "act.vex.bak": "1"}
    with terminal.TemporaryFolder(terminal.LIGHTHOUSE) as folder:
        game = os.path.join(folder, "lighthouse")
        for relative, text in dict(own, **left_out).items():
            os.makedirs(os.path.dirname(os.path.join(game, relative)), exist_ok=True)
            with open(os.path.join(game, relative), "w") as out:
                out.write(text)
        packed, page = os.path.join(folder, "games.js"), os.path.join(folder, "lighthouse.html")
        subprocess.run([sys.executable, PACK_GAMES, packed, game], check=True)
        subprocess.run([sys.executable, PACK_GAMES, "--inline", os.path.join(SOURCE, "web", "index.html"),
                        page, packed, os.path.join(SOURCE, "web", "page.js"), single_js], check=True)
        with BrowserSession("file://" + page) as session:
            session.wait_text("Press any key...")
            names = session.evaluate("Object.keys(window.lorvexGames.lighthouse)")
            contents = session.evaluate("atob(window.lorvexGames.lighthouse['<!--<script>'])")
            assert contents == own["<!--<script>"], contents
            expected = {os.path.relpath(os.path.join(p, n), terminal.LIGHTHOUSE).replace(os.sep, "/")
                        for p, _, files in os.walk(terminal.LIGHTHOUSE) for n in files
                        if os.path.basename(p) != "SAVES"}
            assert set(names) == expected | set(own), sorted(set(names) ^ (expected | set(own)))


def test_the_served_page_plays_offline_after_a_visit(web_folder, binary):
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.wait_for("navigator.serviceWorker.ready.then(() => caches.open('lorvex-page'))"
                      ".then(cache => cache.keys()).then(keys => keys.length >= 7)",
                      "the page's files kept")
        site.stop()
        page.navigate(site.url("index.html?game=lighthouse"))
        page.wait_text("Press any key...")
        page.wait_idle()
        page.type_line("")
        page.wait_idle()
        assert page.evaluate("navigator.serviceWorker.controller !== null")


if __name__ == "__main__":
    run_tests([test_start_up_and_game_prompt, test_only_changed_rows_are_drawn,
               test_line_editor_keys, test_soft_keyboard_and_a_phone_sized_window,
               test_every_byte_shows_as_its_glyph,
               test_saves_survive_a_reload,
               test_end_and_play_again,
               test_a_lost_game_answered_n_and_a_trap_end_the_program,
               test_folder_from_the_picker_plays, test_one_file_page_from_the_disk,
               test_one_file_page_holds_only_the_games_own_files,
               test_the_served_page_plays_offline_after_a_visit])
