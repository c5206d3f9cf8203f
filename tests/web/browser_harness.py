"""Runs the built browser page (build/web) in headless Chromium and drives it through the DevTools
protocol, so browser end-to-end tests see what a player sees in #screen.

    with WebFolder(page_folder) as site, BrowserSession(site.url("index.html")) as page:
        page.wait_idle()
        page.type_line("lighthouse")
        assert page.rows()[0].startswith(...)

Every wait polls the page until a condition holds or a timeout passes; nothing sleeps for a fixed
time. Each session has a fresh browser profile unless one is given (to see what a reload keeps).
"""

import functools
import http.server
import itertools
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

DEFAULT_TIMEOUT = 30.0
# Set (to 1): every page sees a browser that does not suspend WebAssembly itself (no JSPI), and
# takes the build that suspends itself (scripts/web-wait-check.sh plays the tests so).
WITHOUT_JSPI = "LORVEX_BROWSER_WITHOUT_JSPI"
POLL_SECONDS = 0.02

# DevTools modifier bits.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8

# Named keys: DOM key name and the Windows virtual key code the browser expects with it.
NAMED_KEYS = {
    "Enter": 13, "Backspace": 8, "Tab": 9, "Escape": 27, "Insert": 45, "Delete": 46,
    "Home": 36, "End": 35, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40,
    "Shift": 16, "Control": 17, "Alt": 18, "F1": 112,
}


def find_browser():
    for name in ("chromium-headless-shell", "chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    # Debian puts the headless shell's binary outside PATH.
    for path in ("/usr/lib/chromium/chromium-headless-shell", "/usr/lib/chromium/chromium"):
        if os.path.exists(path):
            return path
    raise RuntimeError("no Chromium found on PATH")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


class WebFolder:
    """A static server on a free port for a folder, as `python3 -m http.server` serves it."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.stop()

    def stop(self):
        """Stops serving: the site is gone (stopping twice does no harm)."""
        self.server.shutdown()
        self.server.server_close()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], path)


class BrowserTab:
    """One page of a browser, driven through its own DevTools connection."""

    def __init__(self, socket):
        self.socket = socket
        self._ids = itertools.count(1)
        self.console = []
        self.errors = []
        self.failed_requests = []  # (url, the failure or the HTTP status)
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Network.enable")
        if os.environ.get(WITHOUT_JSPI):
            self.call("Page.addScriptToEvaluateOnNewDocument",
                      source="delete WebAssembly.Suspending; delete WebAssembly.promising;")

    def close(self):
        if getattr(self, "socket", None):
            try:
                self.socket.close()
            except Exception:
                pass
            self.socket = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    # ---- Protocol ------------------------------------------------------------------------------

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                         for a in params.get("args", [])))
        elif method == "Network.loadingFailed":
            self.failed_requests.append((params.get("requestId"), params.get("errorText")))
        elif method == "Network.responseReceived" and params["response"]["status"] >= 400:
            self.failed_requests.append((params["response"]["url"], params["response"]["status"]))
        elif method == "Runtime.exceptionThrown":
            self.errors.append(params["exceptionDetails"].get("exception", {})
                               .get("description", str(params["exceptionDetails"])))

    def call(self, method, **params):
        number = next(self._ids)
        self.socket.send(json.dumps({"id": number, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == number:
                if "error" in message:
                    raise RuntimeError("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s threw: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def navigate(self, url, game_page=True):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete'" +
                      (" && !!window.lorvexPage" if game_page else ""), "the page to load")

    def reload(self):
        self.call("Page.reload", ignoreCache=True)
        self.wait_for("document.readyState === 'complete' && !!window.lorvexPage && "
                      "window.lorvexPage.runs > 0", "the page to load again")

    # ---- Waiting -------------------------------------------------------------------------------

    def wait_for(self, expression, description=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the JavaScript expression is true in the page; gives its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %.0f s waiting for %s; the screen:\n%s\n"
                                     "errors: %s\nconsole: %s"
                                     % (timeout, description or expression, self.dump(),
                                        self.errors, self.console[-20:]))
            time.sleep(POLL_SECONDS)

    def wait_idle(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program waits for a key with none queued: the screen is complete."""
        self.wait_for("window.lorvexPage.idle()", "the program to wait for a key", timeout)

    def wait_ended(self, timeout=DEFAULT_TIMEOUT):
        self.wait_for("window.lorvexPage.ended && !document.getElementById('play-again').hidden",
                      "the program to end", timeout)

    def wait_text(self, text, timeout=DEFAULT_TIMEOUT):
        self.wait_for("Array.from(document.querySelectorAll('#screen > div'))"
                      ".some(row => row.textContent.includes(%s))" % json.dumps(text),
                      repr(text), timeout)

    # ---- Keys ----------------------------------------------------------------------------------

    def key(self, name, modifiers=0):
        """Presses and releases a named key ("Enter", "ArrowLeft") or a one-character key."""
        if name in NAMED_KEYS:
            code = NAMED_KEYS[name]
            down = {"type": "rawKeyDown", "key": name, "code": name,
                    "windowsVirtualKeyCode": code}
            if name == "Enter":
                down = dict(down, type="keyDown", text="\r")
        else:
            upper = name.upper()
            code = ord(upper) if len(upper) == 1 and upper.isalnum() and upper.isascii() else 0
            down = {"type": "keyDown", "key": name, "windowsVirtualKeyCode": code}
            if not modifiers & (CTRL | ALT | META):
                down.update(text=name, unmodifiedText=name)
            else:
                down["type"] = "rawKeyDown"
        self.call("Input.dispatchKeyEvent", modifiers=modifiers, **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", modifiers=modifiers,
                  key=down["key"], windowsVirtualKeyCode=code)

    def type_text(self, text):
        for character in text:
            self.key(character)

    def type_line(self, text):
        self.type_text(text)
        self.key("Enter")

    # ---- The page ------------------------------------------------------------------------------

    def rows(self):
        """The 25 rows of #screen, 80 glyphs each."""
        return self.evaluate("Array.from(document.querySelectorAll('#screen > div'))"
                             ".map(row => row.textContent)")

    def colours(self):
        """One letter a cell for each row: 's' for the status line's colours, 't' for text."""
        return self.evaluate(
            "Array.from(document.querySelectorAll('#screen > div')).map(row => "
            "Array.from(row.children).map(span => span.className.repeat("
            "Array.from(span.textContent).length)).join(''))")

    def cursor(self):
        """The cursor's (row, column) from 1, read from where the page put it."""
        place = self.evaluate("Object.assign({}, document.getElementById('cursor').dataset)")
        return int(place["row"]), int(place["column"])

    def log_lines(self):
        """The live region's lines: its blocks' text, split at the line ends."""
        return self.evaluate("Array.from(document.querySelectorAll('#log > div'))"
                             ".flatMap(block => block.textContent.split('\\n'))")

    def status_text(self):
        return self.evaluate("document.getElementById('status').textContent")

    def download(self, click_selector, folder, timeout=DEFAULT_TIMEOUT):
        """Clicks what starts a download and gives the downloaded file's path, in folder."""
        self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=folder,
                  eventsEnabled=True)
        self.evaluate("document.querySelector(%s).click(), true" % json.dumps(click_selector))
        deadline = time.monotonic() + timeout
        while True:
            done = [name for name in os.listdir(folder) if not name.endswith(".crdownload")]
            if done:
                return os.path.join(folder, done[0])
            if time.monotonic() > deadline:
                raise AssertionError("no download from %s" % click_selector)
            time.sleep(POLL_SECONDS)

    def dump(self):
        try:
            rows = self.rows()
        except Exception as failure:  # the page may be gone
            return "(no screen: %s)" % failure
        return "\n".join("%2d|%s|" % (number + 1, row) for number, row in enumerate(rows))


class BrowserSession(BrowserTab):
    """One headless browser with one page open at url. profile: a folder to keep the browser's
    storage in (a fresh one, removed afterwards, when None); before_load: a script that runs in
    every document before the document's own; game_page: whether url is the game's page."""

    def __init__(self, url, profile=None, before_load=None, game_page=True):
        self._own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="lorvex-browser-")
        arguments = [find_browser(), "--headless", "--disable-gpu", "--no-first-run",
                     "--no-default-browser-check", "--remote-debugging-port=0",
                     "--user-data-dir=" + self.profile, "--window-size=1280,800"]
        # A profile used before still names the port of its last browser.
        stale = os.path.join(self.profile, "DevToolsActivePort")
        if os.path.exists(stale):
            os.remove(stale)
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen(arguments + ["about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self._connect()
            if before_load:
                self.call("Page.addScriptToEvaluateOnNewDocument", source=before_load)
            self.navigate(url, game_page)
        except Exception:
            self.close()
            raise

    # ---- Lifetime ------------------------------------------------------------------------------

    def _connect(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the browser did not start: %s"
                                   % self.process.stderr.read1(4096).decode("utf-8", "replace"))
            time.sleep(POLL_SECONDS)
        self.port = open(port_file).read().split()[0]
        BrowserTab.__init__(self, websocket.create_connection(
            self._page_socket_url(lambda target: True), timeout=DEFAULT_TIMEOUT))

    def _page_socket_url(self, wanted):
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while True:
            with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % self.port) as answer:
                pages = [t for t in json.load(answer) if t["type"] == "page" and wanted(t)]
            if pages:
                return pages[0]["webSocketDebuggerUrl"]
            if time.monotonic() > deadline:
                raise RuntimeError("the browser opened no page")
            time.sleep(POLL_SECONDS)

    def new_tab(self, url):
        """Another page of the same browser (sharing its storage), open at url."""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        tab = BrowserTab(websocket.create_connection(
            self._page_socket_url(lambda t: t["id"] == target), timeout=DEFAULT_TIMEOUT))
        tab.navigate(url)
        return tab

    def close(self):
        """Closes the browser as a user does, so that it writes its storage to the profile."""
        if getattr(self, "socket", None):
            try:
                self.call("Browser.close")
                self.process.wait(DEFAULT_TIMEOUT)
            except Exception:
                pass
            try:
                self.socket.close()
            except Exception:
                pass
            self.socket = None
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        if self._own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)



def choose_folder(session, selector, folder):
    """Gives the page's folder picker this folder, as a user choosing it does."""
    document = session.call("DOM.getDocument")["root"]["nodeId"]
    node = session.call("DOM.querySelector", nodeId=document, selector=selector)["nodeId"]
    session.call("DOM.setFileInputFiles", nodeId=node, files=[folder])
