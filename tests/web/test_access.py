"""The page for keyboards, phones and screen readers: the bell held down, input-method
composition, the text field holding the typed line, and the ways out of the game by keyboard."""

import time

from browser_harness import NAMED_KEYS
from web_e2e import BrowserSession, WebFolder, run_tests

KEY_REPEAT_SECONDS = 1 / 30  # a held key's repeat rate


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


if __name__ == "__main__":
    run_tests([test_a_held_bell_flashes_at_most_once_a_second])
