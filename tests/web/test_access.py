"""The page for keyboards, phones and screen readers: the bell held down, input-method
composition, the text field holding the typed line, and the ways out of the game by keyboard."""

import json
import os
import tempfile
import time

from browser_harness import CTRL, NAMED_KEYS, SHIFT
from web_e2e import BrowserSession, WebFolder, command, enter_game, run_tests

KEY_REPEAT_SECONDS = 1 / 30  # a held key's repeat rate
LOG_LINE_LIMIT = 2000  # the live region's lines (page.js)
LOG_BLOCK_LINES = 50  # the lines of one of its blocks at most, which leave together


def hold_key(page, name, seconds):
    """Holds a named key down for a while, repeating as a keyboard does."""
    down = {"key": name, "code": name, "windowsVirtualKeyCode": NAMED_KEYS[name]}
    page.call("Input.dispatchKeyEvent", type="rawKeyDown", **down)
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        time.sleep(KEY_REPEAT_SECONDS)
        page.call("Input.dispatchKeyEvent", type="rawKeyDown", autoRepeat=True, **down)
    page.call("Input.dispatchKeyEvent", type="keyUp", **down)


def most_in_one_second(times):
    return max((sum(1 for u in times if t <= u < t + 1000) for t in times), default=0)


def test_a_held_bell_flashes_at_most_once_a_second(web_folder, binary):
    """Up held for 3 s at the game prompt (no earlier line) rings the bell at every repeat: at
    most 3 flashes in any second, none where motion is to be reduced."""
    with WebFolder(web_folder) as site:
        for reduced in (False, True):
            with BrowserSession(site.url("index.html")) as page:
                if reduced:
                    page.call("Emulation.setEmulatedMedia", features=[
                        {"name": "prefers-reduced-motion", "value": "reduce"}])
                page.wait_idle()
                page.evaluate(
                    "window.flashes = []; window.rings = 0; const ring = lorvexPage.bell;"
                    " lorvexPage.bell = () => { ++window.rings; ring(); };"
                    " new MutationObserver(() => { if (document.getElementById('screen')"
                    ".classList.contains('bell')) flashes.push(performance.now()); })"
                    ".observe(document.getElementById('screen'), {attributes: true}); true")
                hold_key(page, "ArrowUp", 3)
                page.wait_idle()
                rings, flashes = page.evaluate("[window.rings, window.flashes]")
                assert rings >= 30, rings
                if reduced:
                    assert flashes == [], flashes
                else:
                    assert 1 <= most_in_one_second(flashes) <= 3, flashes
                assert page.errors == [], page.errors


GAME_PROMPT = "What game should I load? (0 to exit) "


def field(page):
    return page.evaluate("(() => { const keys = document.getElementById('keys'); return [keys.value,"
                         " keys.selectionStart, keys.selectionEnd]; })()")


def test_a_composition_types_only_what_it_commits(web_folder, binary):
    """An input method composing "look" letter by letter, as phone keyboards do, then committing
    it: the line is "look", typed once."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        enter_game(page)
        for end in range(1, 5):
            page.call("Input.imeSetComposition", text="look"[:end], selectionStart=end,
                      selectionEnd=end)
        page.call("Input.insertText", text="look")
        page.wait_for("window.lorvexPage.idle() && document.getElementById('keys').value === 'look'",
                      "the committed text in the line")
        assert "Keeper> look".ljust(80) in page.rows(), page.dump()
        page.key("Enter")
        page.wait_idle()
        log = page.log_lines()
        typed = log.index("Keeper> look")
        assert log[typed + 1].startswith("You stand on a rocky shore"), log[-8:]


def test_the_text_field_holds_the_typed_line(web_folder, binary):
    """The hidden text field holds the line being typed with its caret at the cursor, says when
    typing starts to insert, and is empty once the line is entered."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.type_text("hello world")
        page.wait_idle()
        assert field(page) == ["hello world", 11, 11]
        for key in ("Home", "ArrowRight", "ArrowRight"):
            page.key(key)
        page.wait_idle()
        assert field(page) == ["hello world", 2, 2]
        assert page.cursor() == (2, len(GAME_PROMPT) + 3)
        page.key("Insert")
        page.type_text("X")
        page.wait_idle()
        assert field(page) == ["heXllo world", 3, 3]
        assert page.evaluate("document.getElementById('announce').textContent") == "Insert mode."
        page.key("ArrowLeft")  # moving ends inserting
        page.wait_for("document.getElementById('announce').textContent === 'Overwrite mode.'")
        page.key("Backspace")
        page.wait_idle()
        assert field(page) == ["hXllo world", 1, 1]
        page.key("Enter")
        page.wait_idle()
        assert field(page) == ["", 0, 0]


def focused(page):
    return page.evaluate("document.activeElement.id")


def test_the_keyboard_leaves_the_game(web_folder, binary):
    """Tab types into the line; Shift+Tab leaves the game, and so does Esc pressed twice (the
    first erases the line). The page says so where the text field points."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        help_id = page.evaluate("document.getElementById('keys').getAttribute('aria-describedby')")
        assert "Shift+Tab" in page.evaluate("document.getElementById(%r).textContent" % help_id)
        page.type_text("ab")
        page.key("Tab")
        page.wait_idle()
        assert focused(page) == "keys" and field(page)[0] == "ab      ", field(page)
        page.key("Tab", SHIFT)
        page.wait_for("document.activeElement.id !== 'keys'", "the focus to leave the game")
        assert page.rows()[1] == (GAME_PROMPT + "ab").ljust(80), page.dump()
        page.evaluate("document.getElementById('keys').focus(), true")
        page.key("Escape")
        page.wait_idle()
        assert focused(page) == "keys" and field(page)[0] == "", field(page)
        assert page.rows()[1] == GAME_PROMPT.ljust(80), page.dump()
        page.key("Escape")
        page.wait_for("document.activeElement.id === 'open-folder'", "the focus on the controls")


AXE = os.path.join("npm", "node_modules", "axe-core", "axe.min.js")  # beside the page's folder


def axe_violations(page, web_folder):
    """axe-core's findings on the page as it is: rule and how many elements break it."""
    axe = os.path.join(os.path.dirname(web_folder), AXE)
    assert os.path.exists(axe), "axe-core is missing: npm install --prefix build/npm axe-core"
    if not page.evaluate("!!window.axe"):
        with open(axe, encoding="utf-8") as source:
            page.evaluate(source.read() + "\n;true")
    return page.evaluate("axe.run(document).then(found => found.violations.map(rule =>"
                         " rule.id + ': ' + rule.nodes.length + ' ' + rule.nodes.map(node =>"
                         " node.target.join(' ')).join(', ')))")


def test_the_page_names_its_games_and_passes_axe(web_folder, binary):
    """The page lists its games; ?game=NAME answers the game prompt; the title follows the game;
    nothing the page asks for fails; axe-core finds nothing at the game prompt, a key wait, in
    the game and at the end."""
    with WebFolder(web_folder) as site:
        with BrowserSession(site.url("index.html")) as page:
            page.wait_idle()
            assert page.evaluate("document.title") == "lorvex"
            links = page.evaluate("Array.from(document.querySelectorAll('#games a')).map(a =>"
                                  " [a.textContent, a.getAttribute('href')])")
            assert links == [["lighthouse", "?game=lighthouse"]], links
            assert axe_violations(page, web_folder) == [], "at the game prompt"
            assert page.failed_requests == [], page.failed_requests
        with BrowserSession(site.url("index.html?game=LightHouse")) as page:
            page.wait_text("Press any key...")
            page.wait_idle()
            assert page.rows()[1] == (GAME_PROMPT + "lighthouse").ljust(80), page.dump()
            assert page.evaluate("[document.title, document.querySelector('h1').textContent]") \
                == ["The Old Lighthouse \u2013 lorvex", "The Old Lighthouse"]
            assert axe_violations(page, web_folder) == [], "at a key wait"
            for line in ("", "", "", "take lantern"):
                page.type_line(line)
                page.wait_idle()
            assert axe_violations(page, web_folder) == [], "in the game"
            page.key("c", CTRL)
            page.wait_ended()
            assert axe_violations(page, web_folder) == [], "at the end"
            assert page.failed_requests == [] and page.errors == [], (page.failed_requests, page.errors)


def text_size(page, selector):
    """The device pixels of an element's text size."""
    return page.evaluate("parseFloat(getComputedStyle(document.querySelector(%r)).fontSize) *"
                         " devicePixelRatio" % selector)


def test_a_phone_reads_the_text_in_a_column(web_folder, binary):
    """At 375x667 with touch the page takes its readable mode: the game's text wraps in a column
    of at least 12 CSS px, the typed line below it; a 200% zoom doubles the text. A wide window
    zoomed to 200% takes it too, so the zoom enlarges the text there as well."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        # On a wide window the grid; zoomed to 200% there, the text grows as the readable mode.
        page.wait_idle()
        grid = text_size(page, "#console")
        page.call("Emulation.setDeviceMetricsOverride", width=640, height=400, deviceScaleFactor=2,
                  mobile=False)
        page.wait_for("document.body.classList.contains('readable')", "the readable mode")
        assert text_size(page, "#log") > grid, (grid, text_size(page, "#log"))
        page.call("Emulation.setTouchEmulationEnabled", enabled=True)
        page.call("Emulation.setDeviceMetricsOverride", width=375, height=667,
                  deviceScaleFactor=2, mobile=True)
        page.wait_for("document.body.classList.contains('readable')", "the readable mode")
        page.type_line("lighthouse")
        page.wait_idle()
        log = page.evaluate("(() => { const log = document.getElementById('log').getBoundingClientRect();"
                            " const keys = document.getElementById('keys').getBoundingClientRect();"
                            " const style = getComputedStyle(document.getElementById('log'));"
                            " return {size: parseFloat(style.fontSize), right: log.right,"
                            " wraps: document.getElementById('log').scrollWidth <="
                            " document.getElementById('log').clientWidth, logBottom: log.bottom,"
                            " keysTop: keys.top, keysHeight: keys.height,"
                            " width: document.documentElement.scrollWidth}; })()")
        assert log["size"] >= 12 and log["wraps"] and log["right"] <= 375, log
        assert log["keysTop"] >= log["logBottom"] - 1 and log["keysHeight"] > 0, log
        assert log["width"] <= 375, log
        assert page.evaluate("document.getElementById('readable').getAttribute('aria-pressed')") == "true"
        before = text_size(page, "#log")
        # A 200% zoom: half the CSS pixels across, each twice the device pixels.
        page.call("Emulation.setDeviceMetricsOverride", width=187, height=333,
                  deviceScaleFactor=4, mobile=True)
        page.wait_for("window.devicePixelRatio === 4")
        assert text_size(page, "#log") == 2 * before, (before, text_size(page, "#log"))


def test_the_transcript_and_the_status_line_on_demand(web_folder, binary):
    """The downloaded transcript is the live region's text; F2 says the status line."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page, \
            tempfile.TemporaryDirectory() as downloads:
        enter_game(page)
        command(page, "take lantern")
        page.key("F2")
        page.wait_for("document.getElementById('announce').textContent === "
                      "document.getElementById('status').textContent.trim()", "the status said")
        assert page.status_text().startswith("Rocky Shore")
        with open(page.download("#transcript", downloads), encoding="utf-8") as saved:
            assert saved.read() == "\n".join(page.log_lines()) + "\n"


def record_printed(page):
    """From now on window.printed gathers what the program prints, after the live region's text
    so far."""
    page.evaluate("window.printed = Array.from(document.querySelectorAll('#log > div'),"
                  " line => line.textContent).join('\\n'); const log = lorvexPage.log;"
                  " lorvexPage.log = (text) => { window.printed += text; log(text); }, true")


def type_ahead(page, text):
    """Types the text at once and waits until the program waits with nothing typed ahead."""
    page.evaluate("new Promise(done => { const idle = lorvexPage.whenIdle();"
                  " lorvexPage.typeText(%s); idle.then(() => done(true)); })" % json.dumps(text))


def test_the_live_region_keeps_its_last_lines_for_assistive_technology(web_folder, binary):
    """Lines typed ahead by the thousand: the live region holds the last lines printed, in
    order, at most LOG_LINE_LIMIT and fewer only by less than a block, the oldest leaving first
    (some, or all at once), and the text of the lines clipped out of its one pixel is in the
    accessibility tree."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        enter_game(page)
        record_printed(page)
        # Fewer lines than the limit, then some of them leaving, then all of them at once.
        for commands in ("look\n" * 250, "look\n" * 170, "look\n" * 500):
            type_ahead(page, commands)
            printed = page.evaluate("window.printed").split("\n")
            shown = page.log_lines()
            least = min(len(printed), LOG_LINE_LIMIT - LOG_BLOCK_LINES + 1)
            assert least <= len(shown) <= min(len(printed), LOG_LINE_LIMIT), \
                (len(shown), len(printed))
            assert shown == printed[-len(shown):]
        assert len(printed) > 2 * LOG_LINE_LIMIT, len(printed)
        page.call("Accessibility.enable")
        log = page.call("Runtime.evaluate", expression="document.getElementById('log')")
        texts = page.call("Accessibility.queryAXTree", objectId=log["result"]["objectId"],
                          role="StaticText")["nodes"]
        heard = {line for node in texts for line in node["name"]["value"].split("\n")}
        lines = [line for line in shown if line.strip()]
        for line in (lines[0], lines[len(lines) // 2], lines[-1]):
            assert line in heard, (line, len(heard))


def test_pasted_text_types_its_line_ends_and_characters_once(web_folder, binary):
    """A CR LF and a lone CR are one Enter each, as an LF is, and a character outside the code
    page, one of two UTF-16 units, types nothing."""
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        enter_game(page)
        record_printed(page)

        def printed_after(text):
            page.evaluate("window.printed = '', true")
            type_ahead(page, text)
            return page.evaluate("window.printed")

        assert printed_after("look\r\nlook\rlook\n") == printed_after("look\nlook\nlook\n")
        assert printed_after("lo\U0001F600ok\r\n") == printed_after("look\n")


def test_a_pasted_line_too_long_is_said_to_be_cut(web_folder, binary):
    with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.evaluate("(() => { const data = new DataTransfer(); data.setData('text/plain',"
                      " 'x'.repeat(10000)); document.getElementById('keys').dispatchEvent("
                      "new ClipboardEvent('paste', {clipboardData: data, bubbles: true,"
                      " cancelable: true})); return true; })()")
        page.wait_idle()
        assert len(field(page)[0]) == 255, len(field(page)[0])
        assert page.evaluate("document.getElementById('notice').textContent") == \
            "The pasted text was cut: a line holds at most 255 characters."


if __name__ == "__main__":
    run_tests([test_a_held_bell_flashes_at_most_once_a_second,
               test_a_composition_types_only_what_it_commits,
               test_the_text_field_holds_the_typed_line, test_the_keyboard_leaves_the_game,
               test_the_page_names_its_games_and_passes_axe, test_a_phone_reads_the_text_in_a_column,
               test_a_pasted_line_too_long_is_said_to_be_cut,
               test_pasted_text_types_its_line_ends_and_characters_once,
               test_the_transcript_and_the_status_line_on_demand,
               test_the_live_region_keeps_its_last_lines_for_assistive_technology])
