"""Saved games in the browser's storage: two pages of the same site saving at once keep both
saves (and the last whole pair of one name), a save costs about the same with many saves as with
few, a save the storage refuses is reported, saves of the page's earlier storage come over, and
without storage the game plays with its saves kept for the visit."""

import tempfile
import shutil

from browser_harness import choose_folder
from web_e2e import BrowserSession, WebFolder, command, enter_game, run_tests

GAME_PROMPT = "What game should I load? (0 to exit) "
SAVES = "/play/lighthouse/SAVES"
NOT_FOUND = "Savegame not found or corrupt."


def screen_text(page):
    return "\n".join(page.rows())


def test_two_pages_keep_both_saves(web_folder, binary):
    """B opened first, then A; A saves, B saves another name, A reloads: both load. Both save one
    name: the later whole pair is the save, and nothing half-done is left in the storage."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as b:
        enter_game(b)
        with b.new_tab(site.url("index.html")) as a:
            enter_game(a)
            command(a, "save taba")
            shore = a.status_text()
            command(b, "north")
            command(b, "save tabb")
            cottage = b.status_text()
            assert cottage != shore, cottage
            command(a, "save same")
            command(b, "save same")
            a.reload()
            enter_game(a)
            for name, status in (("tabb", cottage), ("taba", shore), ("same", cottage)):
                command(a, "load " + name)
                assert NOT_FOUND not in screen_text(a), (name, a.dump())
                assert a.status_text() == status, (name, a.status_text(), status)
            stored = a.evaluate(
                "new Promise(done => indexedDB.open('lorvex-saves').onsuccess = event => "
                "event.target.result.transaction('files').objectStore('files').getAllKeys()"
                ".onsuccess = keys => done(keys.target.result))")
            names = sorted(path.rsplit("/", 1)[1].lower() for path in stored)
            assert names == sorted(n + e for n in ("same", "taba", "tabb") for e in (".inv", ".sav")), stored
            # B, still open, lists and loads what A saved after B's last look.
            command(a, "load taba")
            command(a, "save late")
            command(b, "load late")
            assert b.status_text() == shore, b.dump()
            # Another page stores a save between A's look at the folder and A's own first write
            # of a save: A still finds it afterwards.
            a.evaluate(
                "(() => { const write = lorvexPage.storageWrite; lorvexPage.storageWrite = () =>"
                " { lorvexPage.storageWrite = write; return new Promise(done =>"
                " indexedDB.open('lorvex-saves').onsuccess = event => { const moving ="
                " event.target.result.transaction(['files', 'stamps'], 'readwrite');"
                " for (const end of ['.inv', '.sav']) { const from = Module.FS.readdir('%s')"
                ".find(name => name.toLowerCase() === 'taba' + end); moving.objectStore('files')"
                ".put(Module.FS.readFile('%s/' + from), '%s/RACED' + end);"
                " moving.objectStore('stamps').put('other:' + end, '%s/RACED' + end); }"
                " moving.objectStore('stamps').put('other', '%s');"
                " moving.oncomplete = () => done(write()); }); }; return true; })()"
                % (SAVES, SAVES, SAVES, SAVES, SAVES))
            command(a, "save mine")
            command(a, "north")
            command(a, "load raced")
            assert NOT_FOUND not in screen_text(a) and a.status_text() == shore, a.dump()


def save_cost(page, name):
    """The time from the save's Enter to the program's next wait for a key, in ms, and the
    requests the page made of the browser's storage meanwhile."""
    return page.evaluate(
        "new Promise(done => { const page = window.lorvexPage; window.storageRequests = 0;"
        " const started = performance.now(); page.typeText(%r + '\\n'); page.whenIdle().then("
        "idle => done([idle - started, window.storageRequests])); })" % ("save " + name))


def test_a_save_costs_the_same_among_many(web_folder, binary):
    """The 300th save asks the same of the storage as the 10th (the whole folder copied at each
    save asked 600 times more). The times are shown, not checked: the storage's own work in the
    browser follows the machine's load far more than the count of saves."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        enter_game(page)
        page.evaluate("window.storageRequests = 0; for (const name of ['put', 'delete', 'get',"
                      " 'getAll', 'getAllKeys']) { const asked = IDBObjectStore.prototype[name];"
                      " IDBObjectStore.prototype[name] = function (...a) { ++window.storageRequests;"
                      " return asked.apply(this, a); }; } true")
        for number in range(1, 6):
            command(page, "save s%d" % number)
        early = [save_cost(page, "s%d" % n) for n in range(6, 11)]
        # Typed ahead at once: the saves 11 to 295.
        page.evaluate("window.lorvexPage.typeText(%r), true"
                      % "".join("save s%d\n" % n for n in range(11, 296)))
        page.wait_for("window.lorvexPage.idle() && Array.from(document.querySelectorAll("
                      "'#screen > div')).some(row => row.textContent.includes('S295.'))",
                      "the typed-ahead saves", timeout=120)
        late = [save_cost(page, "s%d" % n) for n in range(296, 301)]
        print("     the 10th save %.1f ms, the 300th %.1f ms (the shortest of five)"
              % (min(t for t, _ in early), min(t for t, _ in late)))
        assert max(r for _, r in late) <= max(r for _, r in early), (early, late)
        command(page, "load s150")
        assert NOT_FOUND not in screen_text(page), page.dump()


def test_a_save_reaches_the_storage_whole_or_is_reported(web_folder, binary):
    """The two files of a save reach the storage in one transaction (they replace the earlier
    pair at once); a save the storage refuses is reported and leaves the earlier one."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        enter_game(page)
        page.evaluate("window.puts = []; window.transactions = 0; const put ="
                      " IDBObjectStore.prototype.put; IDBObjectStore.prototype.put = function"
                      " (value, key) { if (this.name === 'files') { const t = this.transaction;"
                      " t.number = t.number || ++window.transactions; puts.push([t.number, key]); }"
                      " return put.call(this, value, key); }; true")
        for _ in range(2):
            command(page, "save kept")
            assert "Game saved as KEPT." in screen_text(page), page.dump()
        puts = page.evaluate("window.puts")
        pair = [[number for number, key in puts if key.lower().endswith("/kept" + end)]
                for end in (".inv", ".sav")]
        assert pair[0] == pair[1] and len(pair[0]) == 2, puts
        page.evaluate("IDBObjectStore.prototype.put = function () { throw new DOMException("
                      "'the storage is full', 'QuotaExceededError'); }, true")
        command(page, "save kept")
        assert page.rows().count("Savegame could not be written.".ljust(80)) == 1, page.dump()
        command(page, "load kept")  # the first save of the name is whole
        assert NOT_FOUND not in screen_text(page), page.dump()


# Scripts run before the page's own: no storage at all, storage refused at once or later, or
# a storage that never answers.
WITHOUT_STORAGE = {
    "no indexedDB": "delete window.indexedDB; Object.defineProperty(window, 'indexedDB', "
                    "{value: undefined});",
    "refused at once": "IDBFactory.prototype.open = function () { throw new DOMException("
                       "'The user denied permission to access the database.', 'SecurityError'); };",
    "refused later": "IDBFactory.prototype.open = function () { const asked = {}; setTimeout(() =>"
                     " asked.onerror && asked.onerror({preventDefault() {}, target: asked}), 0);"
                     " return asked; };",
    "never answers": "IDBFactory.prototype.open = function () { return {}; };",
}


def test_without_storage_saves_last_the_visit(web_folder, binary):
    with WebFolder(web_folder) as site:
        for what, script in WITHOUT_STORAGE.items():
            with BrowserSession(site.url("index.html"), before_load=script) as page:
                enter_game(page)
                notice = page.evaluate("document.getElementById('notice').textContent")
                assert notice.startswith("This browser does not let the page keep saved games")
                assert notice.endswith(".") and "Error" not in notice, (what, notice)
                command(page, "save visit")
                assert "Game saved as VISIT." in screen_text(page), (what, page.dump())
                command(page, "north")
                command(page, "load visit")
                assert NOT_FOUND not in screen_text(page), (what, page.dump())
                assert page.status_text().startswith("Rocky Shore"), (what, page.status_text())
                assert page.errors == [], (what, page.errors)


def test_saves_of_the_older_storage_come_over(web_folder, binary):
    """The page kept each SAVES folder as a database of its own before: those saves load."""
    profile = tempfile.mkdtemp(prefix="lorvex-profile-")
    try:
        with WebFolder(web_folder) as site:
            with BrowserSession(site.url("index.html"), profile=profile) as page:
                enter_game(page)
                command(page, "north")
                command(page, "save old")
                status = page.status_text()
                pair = page.evaluate(
                    "Module.FS.readdir('%s').filter(name => /^old\\./i.test(name)).map(name =>"
                    " [name, Array.from(Module.FS.readFile('%s/' + name))])" % (SAVES, SAVES))
                assert len(pair) == 2, pair
            with BrowserSession(site.url("games.js"), profile=profile, game_page=False) as page:
                page.evaluate(
                    "new Promise(done => { indexedDB.deleteDatabase('lorvex-saves').onsuccess = () => {"
                    " const opening = indexedDB.open('%s', 21); opening.onupgradeneeded = () =>"
                    " opening.result.createObjectStore('FILE_DATA'); opening.onsuccess = () => {"
                    " const store = opening.result.transaction('FILE_DATA', 'readwrite')"
                    ".objectStore('FILE_DATA'); store.put({timestamp: new Date(), mode: 16877}, '%s');"
                    " %s.forEach(([name, bytes]) => store.put({timestamp: new Date(), mode: 33206,"
                    " contents: new Uint8Array(bytes)}, '%s/' + name));"
                    " store.transaction.oncomplete = () => done(true); }; }; })"
                    % (SAVES, SAVES, pair, SAVES))
            with BrowserSession(site.url("index.html"), profile=profile) as page:
                enter_game(page)
                command(page, "load old")
                assert NOT_FOUND not in screen_text(page), page.dump()
                assert page.status_text() == status, (page.status_text(), status)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def test_saves_go_to_a_file_and_come_back(web_folder, binary):
    """Saves exported to a file import into a fresh browser profile and load there."""
    with WebFolder(web_folder) as site, tempfile.TemporaryDirectory() as downloads:
        with BrowserSession(site.url("index.html")) as page:
            enter_game(page)
            command(page, "north")
            command(page, "save moved")
            status = page.status_text()
            exported = page.download("#export-saves", downloads)
        with BrowserSession(site.url("index.html")) as page:
            enter_game(page)
            choose_folder(page, "#saves-picker", exported)
            page.wait_for("document.getElementById('notice').textContent === 'Imported 1 saved game.'")
            assert page.evaluate("document.activeElement.id") == "keys"
            command(page, "load moved")
            assert NOT_FOUND not in screen_text(page), page.dump()
            assert page.status_text() == status, (page.status_text(), status)
            page.reload()  # in the storage too
            enter_game(page)
            command(page, "load moved")
            assert page.status_text() == status, (page.status_text(), status)


if __name__ == "__main__":
    run_tests([test_two_pages_keep_both_saves, test_a_save_costs_the_same_among_many,
               test_a_save_reaches_the_storage_whole_or_is_reported,
               test_without_storage_saves_last_the_visit, test_saves_of_the_older_storage_come_over,
               test_saves_go_to_a_file_and_come_back])
