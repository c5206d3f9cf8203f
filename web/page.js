// The page side of the browser host: draws the rows the program sends into #screen, keeps the
// live region and the status element, queues the keys for the program, puts the game folders
// into the virtual file system with each SAVES folder kept in the browser's storage, and offers
// "Play again" after the end and a folder picker for authors.
"use strict";

var Module = (function () {
  const ROWS = 25;
  const COLUMNS = 80;
  const PLAY_FOLDER = "/play";
  const SAVES = "SAVES";
  const KEY_NAME_CAPACITY = 64;
  const LOG_LINE_LIMIT = 2000;  // older lines leave the live region first
  const BELL_FLASH_MS = 120;
  const MIN_FONT_PX = 6;

  const consoleBox = document.getElementById("console");
  const screen = document.getElementById("screen");
  const cursor = document.getElementById("cursor");
  const keys = document.getElementById("keys");
  const log = document.getElementById("log");
  const status = document.getElementById("status");
  const notice = document.getElementById("notice");
  const playAgain = document.getElementById("play-again");
  const openFolder = document.getElementById("open-folder");
  const folderPicker = document.getElementById("folder-picker");

  const rows = [];
  const rowColours = [];
  for (let row = 0; row < ROWS; ++row) {
    const element = document.createElement("div");
    element.textContent = " ".repeat(COLUMNS);
    element.className = "t";
    screen.appendChild(element);
    rows.push(element);
    rowColours.push("t".repeat(COLUMNS));
  }

  // ---- Keys ---------------------------------------------------------------------------------

  let keyNone = 0;
  let keyOther = 0;
  let queue = [];
  let wakeProgram = null;  // resolves the program's wait for a key
  let running = false;

  function deliver(code) {
    if (!running) return;
    if (wakeProgram) {
      const wake = wakeProgram;
      wakeProgram = null;
      wake(code);
    } else {
      queue.push(code);
    }
  }

  function mapKey(character, name, modifiers) {
    if (character === 0) Module.stringToUTF8(name, Module._lorvex_key_name_buffer(), KEY_NAME_CAPACITY);
    return Module._lorvex_browser_key(character, modifiers);
  }

  function onKeyDown(event) {
    if (!running || event.isComposing) return;
    if (event.target !== keys && event.target !== document.body) return;  // buttons keep their keys
    const characters = Array.from(event.key);
    const character = characters.length === 1 ? characters[0].codePointAt(0) : 0;
    const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
    const code = mapKey(character, event.key, modifiers);
    if (code < 0) return;  // left to the browser, or typed through the input element
    if (code !== keyOther) event.preventDefault();
    deliver(code);
  }

  // What a soft keyboard or an input method types arrives as text in the input element.
  function onInput(event) {
    if (event.inputType === "deleteContentBackward") deliver(8);
    else if (event.inputType === "insertLineBreak") deliver(13);
    typeText(keys.value);
    keys.value = "";
  }

  // Text pasted into the page is typed, key by key, a line end as Enter.
  function typeText(text) {
    for (const character of Array.from(text.replace(/\r\n?/g, "\n"))) {
      const code = character === "\n" ? 13 : mapKey(character.codePointAt(0), "", 0);
      if (code >= 0) deliver(code);
    }
  }

  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("paste", (event) => {
    if (!running) return;
    event.preventDefault();
    typeText(event.clipboardData.getData("text"));
  });
  keys.addEventListener("input", onInput);
  consoleBox.addEventListener("click", () => keys.focus());

  // ---- Screen -------------------------------------------------------------------------------

  function drawRow(row, glyphs, colours) {
    const cells = Array.from(glyphs);
    const runs = [];
    let start = 0;
    for (let column = 1; column <= COLUMNS; ++column) {
      if (column === COLUMNS || colours[column] !== colours[start]) {
        const span = document.createElement("span");
        span.className = colours[start];
        span.textContent = cells.slice(start, column).join("");
        runs.push(span);
        start = column;
      }
    }
    rows[row - 1].replaceChildren(...runs);
    rowColours[row - 1] = colours;
  }

  function placeCursor(row, column) {
    cursor.style.top = "calc(" + row + " * 1.2em - 0.2em)";
    cursor.style.left = (column - 1) + "ch";
    cursor.classList.toggle("on-status", rowColours[row - 1][column - 1] === "s");
    cursor.dataset.row = row;
    cursor.dataset.column = column;
  }

  function bell() {
    screen.classList.add("bell");
    setTimeout(() => screen.classList.remove("bell"), BELL_FLASH_MS);
  }

  // The largest font at which the 80x25 screen fits the window.
  function fit() {
    const probe = document.createElement("span");
    probe.style.font = "100px " + getComputedStyle(consoleBox).fontFamily;
    probe.style.position = "absolute";
    probe.style.visibility = "hidden";
    probe.textContent = "M".repeat(COLUMNS);
    document.body.appendChild(probe);
    const widthPerPx = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const controls = document.getElementById("controls").getBoundingClientRect().height + 16;
    // The layout viewport: on a phone the window may be zoomed out to content that is too wide.
    const byWidth = (document.documentElement.clientWidth - 8) / widthPerPx;
    const byHeight = (document.documentElement.clientHeight - controls) / (ROWS * 1.2);
    consoleBox.style.fontSize = Math.max(MIN_FONT_PX, Math.floor(Math.min(byWidth, byHeight) * 10) / 10) + "px";
  }
  window.addEventListener("resize", fit);

  // ---- Live region and status ---------------------------------------------------------------

  // Lines printed while keys typed ahead are worked off gather here and reach the live region
  // together when the program next waits for a key, or ends.
  let openLine = null;
  let gathered = document.createDocumentFragment();

  function logText(text) {
    if (!openLine) {
      openLine = document.createElement("div");
      gathered.appendChild(openLine);
    }
    openLine.appendChild(document.createTextNode(text));
  }

  function logLineEnd() {
    if (!openLine) logText("");
    openLine = null;
  }

  function showGatheredLines() {
    if (!gathered.hasChildNodes()) return;
    // Counting the children is not free: the lines beyond the limit are counted once.
    let excess = gathered.childElementCount - LOG_LINE_LIMIT;
    while (excess-- > 0) gathered.firstElementChild.remove();
    excess = log.childElementCount + gathered.childElementCount - LOG_LINE_LIMIT;
    while (excess-- > 0) log.firstElementChild.remove();
    log.appendChild(gathered);
  }

  function statusLine(text) {
    status.textContent = text;
  }

  // ---- Files --------------------------------------------------------------------------------

  function makeFolders(path) {
    let at = "";
    for (const part of path.split("/").filter(Boolean)) {
      at += "/" + part;
      if (!Module.FS.analyzePath(at).exists) Module.FS.mkdir(at);
    }
  }

  function writeGameFile(game, relative, bytes) {
    const path = PLAY_FOLDER + "/" + game + "/" + relative;
    makeFolders(path.substring(0, path.lastIndexOf("/")));
    Module.FS.writeFile(path, bytes);
  }

  // Mounts the browser's storage on the game's SAVES folder and fills it from there.
  function keepSaves(game) {
    const saves = PLAY_FOLDER + "/" + game + "/" + SAVES;
    makeFolders(saves);
    if (Module.FS.lookupPath(saves, { follow_mount: false }).node.mounted) return Promise.resolve();
    const mount = Module.FS.mount(Module.FS.filesystems.IDBFS, {}, saves).mount;
    return new Promise((resolve, reject) =>
      mount.type.syncfs(mount, true, (error) => (error ? reject(error) : resolve())));
  }

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function bundledGames() {
    makeFolders(PLAY_FOLDER);
    Module.FS.chdir(PLAY_FOLDER);
    const games = window.lorvexGames || {};
    const kept = [];
    for (const game of Object.keys(games)) {
      for (const [relative, base64] of Object.entries(games[game])) {
        writeGameFile(game, relative, decodeBase64(base64));
      }
      kept.push(keepSaves(game));
    }
    Module.addRunDependency("saves");
    Promise.all(kept)
      .catch((error) => say("The saved games could not be read from the browser: " + error))
      .finally(() => Module.removeRunDependency("saves"));
  }

  // A folder from the user's disk: its files go below its own name, so that the name can be
  // typed at the game prompt.
  async function addPickedFolder() {
    const byGame = new Map();
    for (const file of folderPicker.files) {
      const parts = (file.webkitRelativePath || file.name).split("/");
      if (parts.length < 2 || parts.includes("..")) continue;
      const game = parts[0];
      if (!byGame.has(game)) byGame.set(game, []);
      byGame.get(game).push([parts.slice(1).join("/"), file]);
    }
    for (const [game, files] of byGame) {
      await keepSaves(game);
      for (const [relative, file] of files) {
        writeGameFile(game, relative, new Uint8Array(await file.arrayBuffer()));
      }
      Module._lorvex_files_changed();
      say("Added the game folder " + game + ": type " + game + " at the game prompt.");
    }
    folderPicker.value = "";
    keys.focus();
  }

  openFolder.addEventListener("click", () => folderPicker.click());
  folderPicker.addEventListener("change", () =>
    addPickedFolder().catch((error) => say("The folder could not be added: " + error)));

  function say(text) {
    notice.textContent = text;
  }

  // ---- Runs ---------------------------------------------------------------------------------

  function run() {
    queue = [];
    running = true;
    playAgain.hidden = true;
    cursor.hidden = false;
    keys.focus();
    ++page.runs;
    Module.ccall("lorvex_run", null, [], [], { async: true }).then(ended, (error) => {
      say("The program stopped: " + error);
      ended();
    });
  }

  const endWaiters = [];

  function ended() {
    showGatheredLines();
    endWaiters.splice(0).forEach((resolve) => resolve(performance.now()));
    running = false;
    wakeProgram = null;
    cursor.hidden = true;
    page.ended = true;
    playAgain.hidden = false;
    playAgain.focus();
  }

  playAgain.addEventListener("click", () => {
    page.ended = false;
    run();
  });

  const page = {
    runs: 0,
    ended: false,
    started: performance.now(),
    // True while the program waits for a key and none is queued: the screen is complete.
    idle: () => running && wakeProgram !== null && queue.length === 0,
    drawRow,
    placeCursor,
    bell,
    logText,
    logLineEnd,
    statusLine,
    pollKey: () => (queue.length ? queue.shift() : keyNone),
    waitForKey: () => {
      if (queue.length) return Promise.resolve(queue.shift());
      showGatheredLines();
      if (page.firstPromptAt === null) page.firstPromptAt = performance.now();
      return new Promise((resolve) => (wakeProgram = resolve));
    },
    typeText,
    // The time from the start of the page load to the first wait for a key, in ms.
    firstPromptAt: null,
    whenEnded: () => new Promise((resolve) => endWaiters.push(resolve)),
    showFailure: (text) => say("The program stopped: " + text),
    // Whether the file or folder lies in the browser's storage (a SAVES folder).
    keepsInStorage: (path) => {
      try {
        return !!Module.FS.lookupPath(path).node.mount.type.syncfs;
      } catch (error) {
        return false;
      }
    },
    // Copies the storage's folder to the browser; 0 once it is there, 1 when that failed.
    persist: (path) => new Promise((resolve) => {
      try {
        const mount = Module.FS.lookupPath(path).node.mount;
        mount.type.syncfs(mount, false, (error) => resolve(error ? 1 : 0));
      } catch (error) {
        resolve(1);
      }
    }),
  };
  window.lorvexPage = page;

  fit();
  return {
    page,
    preRun: [bundledGames],
    onRuntimeInitialized: () => {
      keyNone = Module._lorvex_key_none();
      keyOther = Module._lorvex_key_other();
      run();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
