// The page side of the browser host: draws the rows the program sends into #screen, keeps the
// live region and the status element, queues the keys for the program, puts the game folders
// into the virtual file system with each SAVES folder kept in the browser's storage, file by
// file, and offers "Play again" after the end and a folder picker for authors.
"use strict";

var Module = (function () {
  const ROWS = 25;
  const COLUMNS = 80;
  const PLAY_FOLDER = "/play";
  const SAVES = "SAVES";
  const KEY_NAME_CAPACITY = 64;
  const LOG_LINE_LIMIT = 2000;  // older lines leave the live region first, a block at a time
  const LOG_BLOCK_LINES = 50;  // the most lines one element of the live region holds
  const BELL_FLASH_MS = 120;
  const BELL_FLASH_INTERVAL_MS = 1000;  // never more than one flash a second
  const BELL_TONE_MS = 60;
  const BELL_TONE_HZ = 880;
  const BELL_TONE_VOLUME = 0.1;
  const MIN_FONT_PX = 6;
  const READABLE_BELOW_PX = 12;  // a screen whose text would be smaller starts in the readable mode
  const READ_STATUS_KEY = "F2";  // the line editor has no use for it
  const STORAGE_WAIT_MS = 3000;
  const SAVES_FILE = "lorvex-saves.json";
  const SAVES_FILE_KIND = "lorvex saves";
  const SAVE_FILE_NAME = /^[^./\\][^/\\]*\.(inv|sav)$/i;  // the two files of a saved game

  const consoleBox = document.getElementById("console");
  const screen = document.getElementById("screen");
  const cursor = document.getElementById("cursor");
  const keys = document.getElementById("keys");
  const log = document.getElementById("log");
  const status = document.getElementById("status");
  const notice = document.getElementById("notice");
  const announcer = document.getElementById("announce");
  const playAgain = document.getElementById("play-again");
  const openFolder = document.getElementById("open-folder");
  const folderPicker = document.getElementById("folder-picker");
  const readable = document.getElementById("readable");
  const heading = document.getElementById("heading");
  const gamesList = document.getElementById("games");
  const transcript = document.getElementById("transcript");
  const exportSaves = document.getElementById("export-saves");
  const importSaves = document.getElementById("import-saves");
  const savesPicker = document.getElementById("saves-picker");

  // The games this page holds, and the one it starts by answering the game prompt: the one-file
  // page's own, or the one named by ?game=NAME (only one of those it holds).
  const bundled = Object.keys(window.lorvexGames || {}).sort();
  const startingGame = (() => {
    if (window.lorvexOneFile && bundled.length === 1) return bundled[0];
    const asked = new URLSearchParams(location.search).get("game");
    if (asked === null) return null;
    return bundled.find((game) => game.toLowerCase() === asked.toLowerCase()) || null;
  })();

  function listGames() {
    if (window.lorvexOneFile && bundled.length === 1) {
      gamesList.textContent = "This page holds the game " + bundled[0] + ".";
      return;
    }
    if (!bundled.length) return;
    gamesList.append(bundled.length === 1 ? "The game here: " : "The games here: ");
    bundled.forEach((game, index) => {
      const link = document.createElement("a");
      link.href = "?game=" + encodeURIComponent(game);
      link.textContent = game;
      gamesList.append(index ? ", " : "", link);
    });
    gamesList.append(" (or type its name at the game prompt).");
  }
  listGames();

  let lineLimit = 255;  // the program's, once it runs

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

  let keyOther = 0;
  // The keys typed and not yet taken by the program: queue[queueHead] is the next.
  const queue = [];
  let queueHead = 0;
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

  function queuedKeys() {
    return queue.length - queueHead;
  }

  function nextKey() {
    const code = queue[queueHead++];
    if (queueHead === queue.length) {
      queue.length = 0;
      queueHead = 0;
    }
    return code;
  }

  function clearKeys() {
    queue.length = 0;
    queueHead = 0;
  }

  // Moves up to capacity keys to the program's memory (heap[at] onwards); gives their count.
  function takeKeys(heap, at, capacity) {
    const count = Math.min(capacity, queuedKeys());
    for (let i = 0; i < count; ++i) heap[at + i] = queue[queueHead + i];
    queueHead += count;
    if (queueHead === queue.length) clearKeys();
    return count;
  }

  function mapKey(character, name, modifiers) {
    if (character === 0) Module.stringToUTF8(name, Module._lorvex_key_name_buffer(), KEY_NAME_CAPACITY);
    return Module._lorvex_browser_key(character, modifiers);
  }

  // Shift+Tab (which the line editor does not use) leaves the game as usual; so does a second
  // Esc in a row, after the first has gone to the game (it erases the line there).
  let escapes = 0;

  function onKeyDown(event) {
    if (!running || event.isComposing) return;
    if (event.target !== keys && event.target !== document.body) return;  // buttons keep their keys
    if (event.key === READ_STATUS_KEY) {
      event.preventDefault();
      announce(status.textContent.trim() || "There is no status line yet.");
      return;
    }
    if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
      escapes = 0;
      return;
    }
    if (event.key === "Escape" || event.key === "Esc") {
      if (++escapes === 2) {
        escapes = 0;
        event.preventDefault();
        leaveGame();
        return;
      }
    } else if (!["Shift", "Control", "Alt", "AltGraph", "Meta"].includes(event.key)) {
      escapes = 0;
    }
    const characters = Array.from(event.key);
    const character = characters.length === 1 ? characters[0].codePointAt(0) : 0;
    const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
    const code = mapKey(character, event.key, modifiers);
    if (code < 0) return;  // left to the browser, or typed through the input element
    if (code !== keyOther) event.preventDefault();
    deliver(code);
  }

  // What a soft keyboard or an input method types arrives as text in the input element, which
  // holds the line being typed (for screen readers to read and review) with its caret at the
  // cursor. An input method's composition is typed only once it is committed.
  let composing = false;
  let edited = { line: "", position: 0, inserting: false };

  function onInput(event) {
    if (composing || event.isComposing || event.inputType === "insertCompositionText") return;
    if (event.inputType === "deleteContentBackward") deliver(8);
    else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") deliver(13);
    else if (event.data) typeText(event.data);
    showEditedLine();
  }

  function showEditedLine() {
    if (composing) return;
    if (keys.value !== edited.line) keys.value = edited.line;
    if (keys.selectionStart !== edited.position || keys.selectionEnd !== edited.position)
      keys.setSelectionRange(edited.position, edited.position);
  }

  function editedLine(line, position, inserting) {
    if (inserting !== edited.inserting) announce(inserting ? "Insert mode." : "Overwrite mode.");
    edited = { line, position, inserting };
    showEditedLine();
  }

  keys.addEventListener("compositionstart", () => (composing = true));
  keys.addEventListener("compositionend", (event) => {
    composing = false;
    typeText(event.data || "");
    showEditedLine();
  });

  // The key code of each character typed as text, as the program mapped it: the same character
  // always maps to the same code.
  const typedCodes = new Map();

  // Text pasted into the page is typed, key by key, a line end (LF, CR or CR LF) as Enter. The
  // text is walked by index: a walk by characters makes an object for each, which a long paste
  // leaves to the garbage collector while the program runs.
  function typeText(text) {
    for (let at = 0; at < text.length;) {
      let point = text.codePointAt(at);
      at += point > 0xffff ? 2 : 1;
      if (point === 13) {
        if (text.charCodeAt(at) === 10) ++at;
        point = 10;
      }
      let code = typedCodes.get(point);
      if (code === undefined) {
        code = point === 10 ? 13 : mapKey(point, "", 0);
        typedCodes.set(point, code);
      }
      if (code >= 0) deliver(code);
    }
  }

  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("paste", (event) => {
    if (!running) return;
    event.preventDefault();
    const text = event.clipboardData.getData("text");
    const lines = text.split(/\r\n?|\n/);
    lines[0] = edited.line + lines[0];
    if (lines.some((line) => line.length > lineLimit))
      say("The pasted text was cut: a line holds at most " + lineLimit + " characters.");
    typeText(text);
  });
  keys.addEventListener("input", onInput);
  consoleBox.addEventListener("click", () => keys.focus());
  log.addEventListener("click", () => document.body.classList.contains("readable") && keys.focus());

  function leaveGame() {
    (playAgain.hidden ? openFolder : playAgain).focus();
  }

  function backToGame() {
    if (running) keys.focus();
    else if (!playAgain.hidden) playAgain.focus();
  }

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

  // The bell: a short tone once the player has used the page (browsers hold sound back until
  // then), and a flash of the screen at most once a second, none where motion is to be reduced.
  // A held key rings it many times a second. Screen readers hear nothing of it.
  let lastFlashAt = -Infinity;
  let toneEndsAt = 0;
  let audio = null;
  let interacted = false;
  const reducedMotion = window.matchMedia
    ? window.matchMedia("(prefers-reduced-motion: reduce)")
    : { matches: false };
  for (const type of ["keydown", "pointerdown", "touchstart"])
    document.addEventListener(type, () => (interacted = true), { capture: true, passive: true });

  function bell() {
    const now = performance.now();
    if (interacted && now >= toneEndsAt) {
      toneEndsAt = now + 2 * BELL_TONE_MS;
      tone();
    }
    if (reducedMotion.matches || now - lastFlashAt < BELL_FLASH_INTERVAL_MS) return;
    lastFlashAt = now;
    screen.classList.add("bell");
    setTimeout(() => screen.classList.remove("bell"), BELL_FLASH_MS);
  }

  function tone() {
    try {
      audio = audio || new AudioContext();
      const oscillator = audio.createOscillator();
      const volume = audio.createGain();
      oscillator.frequency.value = BELL_TONE_HZ;
      volume.gain.value = BELL_TONE_VOLUME;
      oscillator.connect(volume).connect(audio.destination);
      oscillator.start();
      oscillator.stop(audio.currentTime + BELL_TONE_MS / 1000);
    } catch (error) {
      // No sound on this browser: the flash remains.
    }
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
    const size = Math.max(MIN_FONT_PX, Math.floor(Math.min(byWidth, byHeight) * 10) / 10);
    consoleBox.style.fontSize = size + "px";
    if (readableChosen === null) showReadable(size < READABLE_BELOW_PX);
  }
  window.addEventListener("resize", fit);

  // The readable mode: chosen by the player, or taken where the screen's text would be too small.
  let readableChosen = null;
  function showReadable(on) {
    document.body.classList.toggle("readable", on);
    readable.setAttribute("aria-pressed", on ? "true" : "false");
    log.scrollTop = log.scrollHeight;
  }
  readable.addEventListener("click", () => {
    readableChosen = !document.body.classList.contains("readable");
    showReadable(readableChosen);
    if (running) keys.focus();
  });

  // ---- Live region and status ---------------------------------------------------------------

  // Lines printed while keys typed ahead are worked off gather here as text and reach the live
  // region together when the program next waits for a key, or ends (the last LOG_LINE_LIMIT of
  // them). There they stand in blocks of up to LOG_BLOCK_LINES lines, an element each, the
  // lines joined by line ends: the browser lays out a few dozen elements in a fraction of what
  // one element a line costs it. Whole blocks leave from the front while the region holds more
  // than LOG_LINE_LIMIT lines. A block's text never changes once shown, since a screen reader
  // would read a changed one again; only the last line gathered may still be open, and printing
  // goes on in it as text added after its block (openLine).
  let openLine = null;  // the block whose last line is open
  const gathered = [];
  let gatheredOpen = false;
  const blockLines = [];  // the lines of each block shown, oldest first
  let shownLines = 0;

  function logText(text) {
    if (openLine) openLine.appendChild(document.createTextNode(text));
    else if (gatheredOpen) gathered[gathered.length - 1] += text;
    else {
      gathered.push(text);
      gatheredOpen = true;
    }
  }

  const LOADED = /^`(.*)` loaded successfully\.$/;  // the game's title, as the program says it

  function logLineEnd() {
    let line = "";
    if (openLine) {
      const text = openLine.textContent;
      line = text.substring(text.lastIndexOf("\n") + 1);
    }
    else if (gatheredOpen) line = gathered[gathered.length - 1];
    else gathered.push(line);
    openLine = null;
    gatheredOpen = false;
    if (line.startsWith("`")) {
      const loaded = LOADED.exec(line);
      if (loaded) showTitle(loaded[1]);
    }
    // Lines beyond the limit would leave the live region as soon as they reached it.
    if (gathered.length > 2 * LOG_LINE_LIMIT) gathered.splice(0, gathered.length - LOG_LINE_LIMIT);
  }

  // The program's printing since it last showed it: text, each line end a "\n" (no glyph is one).
  function logPrinted(text) {
    let start = 0;
    for (let end = text.indexOf("\n"); end >= 0; end = text.indexOf("\n", start)) {
      if (end > start) logText(text.substring(start, end));
      logLineEnd();
      start = end + 1;
    }
    if (start < text.length) logText(text.substring(start));
  }

  function showTitle(game) {
    document.title = game ? game + " \u2013 lorvex" : "lorvex";
    heading.textContent = game || "lorvex";
  }

  function showGatheredLines() {
    if (!gathered.length) return;
    const blocks = document.createDocumentFragment();
    const added = [];
    for (let start = Math.max(0, gathered.length - LOG_LINE_LIMIT); start < gathered.length;
      start += LOG_BLOCK_LINES) {
      const end = Math.min(start + LOG_BLOCK_LINES, gathered.length);
      const block = document.createElement("div");
      block.textContent = gathered.slice(start, end).join("\n");
      blocks.appendChild(block);
      added.push(end - start);
    }
    if (gatheredOpen) openLine = blocks.lastChild;
    gathered.length = 0;
    gatheredOpen = false;
    for (const lines of added) shownLines += lines;
    let leaving = 0;
    while (leaving < blockLines.length && shownLines > LOG_LINE_LIMIT) shownLines -= blockLines[leaving++];
    if (leaving === blockLines.length) {
      log.replaceChildren(blocks);  // at once: many single removals cost a millisecond
      blockLines.length = 0;
    } else {
      for (let i = 0; i < leaving; ++i) log.firstElementChild.remove();
      blockLines.splice(0, leaving);
      log.appendChild(blocks);
    }
    blockLines.push(...added);
    if (document.body.classList.contains("readable")) log.scrollTop = log.scrollHeight;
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

  // The game's SAVES folder is kept in the browser's storage, when there is one; what it holds
  // there comes into memory when the program first lists the folder.
  function keepSaves(game) {
    const saves = PLAY_FOLDER + "/" + game + "/" + SAVES;
    makeFolders(saves);
    if (!storage.database || storage.kept.has(saves)) return Promise.resolve();
    storage.kept.add(saves);
    return bringOverOldSaves(saves);
  }

  // ---- The browser's storage ----------------------------------------------------------------

  // Each kept folder lives in memory for the program and, file by file, in the browser's
  // storage, which every page of this site shares. A sync writes the files changed here since
  // the last one, in one transaction; a kept folder is read again when the program first lists it
  // after taking a key. While a save's commit record that the storage already has is in memory,
  // that save is being moved into place: the changes to its files wait and reach the storage in
  // one transaction with the record's removal, so the storage never holds one file of each of two
  // saves. Without storage (none, or refused) the saves are kept in memory for the visit.
  const DATABASE = "lorvex-saves";
  const FILES = "files";  // absolute path: the file's bytes
  // Absolute path: which page wrote that content, and its count there. A kept folder's own path
  // has the stamp of the last write to any of its files, so a page sees with one look that
  // nobody else changed the folder.
  const STAMPS = "stamps";
  const BROUGHT_OVER = "brought over:";  // a stamp key: that folder's older storage was read
  const NO_STORAGE =
    "This browser does not let the page keep saved games, so they will last only until the page is closed.";

  const storage = {
    database: null,
    commitRecord: null,  // the ending of a save's commit record
    kept: new Set(),  // absolute paths of the kept folders
    changes: new Map(),  // kept folder: the paths in it changed since the last write
    stamps: new Map(),  // path: the stamp of the content in memory, as the storage has it
    records: new Set(),  // the commit records among the stored files
    writer: Math.random().toString(36).slice(2) + Date.now().toString(36),
    written: 0,
  };

  function absolutePath(path) {
    const parts = [];
    for (const part of (path.startsWith("/") ? path : Module.FS.cwd() + "/" + path).split("/")) {
      if (part === "" || part === ".") continue;
      if (part === "..") parts.pop();
      else parts.push(part);
    }
    return "/" + parts.join("/");
  }

  function keptFolderOf(path) {
    if (storage.kept.has(path)) return path;
    const parent = path.substring(0, path.lastIndexOf("/"));
    return storage.kept.has(parent) ? parent : null;
  }

  function isChanged(path) {
    const changes = storage.changes.get(keptFolderOf(path));
    return !!changes && changes.has(path);
  }

  function storageChanged(relative) {
    const path = absolutePath(relative);
    const folder = keptFolderOf(path);
    if (folder === null) return;
    if (!storage.changes.has(folder)) storage.changes.set(folder, new Set());
    storage.changes.get(folder).add(path);
  }

  function knowStored(path, stamp) {
    if (stamp === null) storage.stamps.delete(path);
    else storage.stamps.set(path, stamp);
    if (!path.endsWith(storage.commitRecord)) return;
    if (stamp === null) storage.records.delete(path);
    else storage.records.add(path);
  }

  // The name of the save a file of a kept folder belongs to: its name up to the first dot.
  function saveNameOf(path) {
    return path.substring(path.lastIndexOf("/") + 1).split(".")[0].toLowerCase();
  }

  // The saves being moved into place: their commit record, which the storage has, is in memory.
  function savesBeingCompleted(folder) {
    const names = new Set();
    for (const path of storage.records)
      if (keptFolderOf(path) === folder && !isChanged(path) && Module.FS.analyzePath(path).exists)
        names.add(saveNameOf(path));
    return names;
  }

  // Settles with 0 once the changes are stored, but for the files of saves being moved into place;
  // 1 when the storage refused them (they stay to be written at the next sync).
  function storageWrite() {
    const writes = [];
    const folders = [];
    for (const [folder, changed] of storage.changes) {
      const held = savesBeingCompleted(folder);
      const paths = [...changed].filter((path) => !held.has(saveNameOf(path)));
      if (!paths.length) continue;
      folders.push({ path: folder, stamp: storage.writer + ":" + ++storage.written });
      for (const path of paths) {
        const there = Module.FS.analyzePath(path).exists;
        writes.push({ path, bytes: there ? Module.FS.readFile(path) : null, stamp: null });
      }
    }
    if (!writes.length) return Promise.resolve(0);
    return new Promise((resolve) => {
      let transaction = null;
      try {
        transaction = storage.database.transaction([FILES, STAMPS], "readwrite");
        const files = transaction.objectStore(FILES);
        const stamps = transaction.objectStore(STAMPS);
        for (const write of writes) {
          if (write.bytes) {
            write.stamp = storage.writer + ":" + ++storage.written;
            files.put(write.bytes, write.path);
            stamps.put(write.stamp, write.path);
          } else {
            files.delete(write.path);
            stamps.delete(write.path);
          }
        }
        for (const folder of folders) {
          // The requests of a transaction run in order: this reads the stamp before the new one.
          stamps.get(folder.path).onsuccess = (event) => (folder.before = event.target.result);
          stamps.put(folder.stamp, folder.path);
        }
        transaction.oncomplete = () => {
          for (const folder of folders) {
            // Had another page written since this one last read the folder, the folder is read
            // whole at the next look.
            if (folder.before === storage.stamps.get(folder.path)) storage.stamps.set(folder.path, folder.stamp);
            else storage.stamps.delete(folder.path);
          }
          for (const write of writes) {
            knowStored(write.path, write.stamp);
            storage.changes.get(keptFolderOf(write.path)).delete(write.path);
          }
          for (const [folder, paths] of storage.changes) if (!paths.size) storage.changes.delete(folder);
          resolve(0);
        };
        transaction.onabort = () => resolve(1);
      } catch (error) {
        if (transaction) {
          transaction.onabort = null;
          try { transaction.abort(); } catch (ignored) {}
        }
        resolve(1);
      }
    });
  }

  function request(action) {
    return new Promise((resolve, reject) => {
      const asked = action();
      asked.onsuccess = () => resolve(asked.result);
      asked.onerror = () => reject(asked.error);
    });
  }

  // Brings the folder in memory up to what the storage holds: files saved by another page come
  // (or come anew), files it removed go, files changed here and not yet written stay. Settles
  // with 1 when anything in memory changed.
  async function storageReread(relative) {
    const folder = absolutePath(relative);
    if (!storage.kept.has(folder)) return 0;
    const range = IDBKeyRange.bound(folder + "/", folder + "/\uffff");
    const stampStore = storage.database.transaction(STAMPS).objectStore(STAMPS);
    const [folderStamp, paths, stamps] = await Promise.all([
      request(() => stampStore.get(folder)),
      // Read in the same transaction, but only looked at when another page wrote.
      storage.stamps.get(folder) === undefined ? request(() => stampStore.getAllKeys(range)) : null,
      storage.stamps.get(folder) === undefined ? request(() => stampStore.getAll(range)) : null,
    ]);
    if (folderStamp !== undefined && folderStamp === storage.stamps.get(folder)) return 0;
    if (paths === null) {
      storage.stamps.delete(folder);  // read all of it
      return storageReread(relative);
    }
    const stored = new Map(paths.map((path, index) => [path, stamps[index]]));
    let changed = 0;
    for (const name of Module.FS.readdir(folder)) {
      const path = folder + "/" + name;
      if (name === "." || name === ".." || stored.has(path) || isChanged(path)) continue;
      if (!Module.FS.isFile(Module.FS.stat(path).mode)) continue;
      Module.FS.unlink(path);
      knowStored(path, null);
      changed = 1;
    }
    if (folderStamp !== undefined) storage.stamps.set(folder, folderStamp);
    const coming = [...stored].filter(([path, stamp]) => !isChanged(path) && storage.stamps.get(path) !== stamp);
    if (!coming.length) return changed;
    const fileStore = storage.database.transaction(FILES).objectStore(FILES);
    const contents = await Promise.all(coming.map(([path]) => request(() => fileStore.get(path))));
    coming.forEach(([path, stamp], index) => {
      if (isChanged(path) || contents[index] === undefined) return;
      Module.FS.writeFile(path, contents[index]);
      knowStored(path, stamp);
    });
    return 1;
  }

  // A storage that never answers (some private modes) does not keep the game from starting: after
  // a while the page goes on without it.
  function openStorage() {
    return new Promise((resolve) => {
      let given = false;
      const give = (database) => {
        if (given) return database && database.close();
        given = true;
        resolve(database);
      };
      setTimeout(() => give(null), STORAGE_WAIT_MS);
      let opening;
      try {
        opening = indexedDB.open(DATABASE, 1);
      } catch (error) {
        return give(null);  // no indexedDB at all, or refused at once
      }
      opening.onupgradeneeded = () => {
        opening.result.createObjectStore(FILES);
        opening.result.createObjectStore(STAMPS);
      };
      opening.onsuccess = () => {
        opening.result.onversionchange = () => opening.result.close();
        give(opening.result);
      };
      opening.onerror = (event) => {
        event.preventDefault();
        give(null);
      };
    });
  }

  // Earlier versions of this page kept each SAVES folder as a database of its own, named by the
  // folder; its files are brought over once.
  async function bringOverOldSaves(folder) {
    const database = storage.database;
    const marker = BROUGHT_OVER + folder;
    if ((await request(() => database.transaction(STAMPS).objectStore(STAMPS).get(marker))) !== undefined)
      return;
    const known = indexedDB.databases ? await indexedDB.databases() : [];
    let files = [];
    if (known.some((entry) => entry.name === folder)) {
      const old = await request(() => indexedDB.open(folder));
      if (old.objectStoreNames.contains("FILE_DATA")) {
        const store = old.transaction("FILE_DATA").objectStore("FILE_DATA");
        const [paths, entries] = await Promise.all([
          request(() => store.getAllKeys()), request(() => store.getAll())]);
        files = paths.map((path, index) => [path, entries[index] && entries[index].contents])
          .filter(([path, contents]) => contents && keptFolderOf(path) === folder);
      }
      old.close();
    }
    const transaction = database.transaction([FILES, STAMPS], "readwrite");
    const stamps = transaction.objectStore(STAMPS);
    for (const [path, contents] of files) {
      stamps.get(path).onsuccess = (event) => {
        if (event.target.result !== undefined) return;  // saved since: that one stays
        transaction.objectStore(FILES).put(new Uint8Array(contents), path);
        stamps.put(storage.writer + ":" + ++storage.written, path);
      };
    }
    stamps.put(Date.now(), marker);
    stamps.put(storage.writer + ":" + ++storage.written, folder);  // other pages read it again
    await new Promise((resolve, reject) => {
      transaction.oncomplete = resolve;
      transaction.onabort = () => reject(transaction.error);
    });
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
    for (const game of Object.keys(games)) {
      for (const [relative, base64] of Object.entries(games[game])) {
        writeGameFile(game, relative, decodeBase64(base64));
      }
    }
    Module.addRunDependency("saves");
    openStorage()
      .then((database) => {
        storage.database = database;
        if (!database) say(NO_STORAGE);
        // The saves of the older storage come over in the background if that takes long: a save
        // made meanwhile is never replaced by an older one.
        const waiting = new Promise((resolve) => setTimeout(resolve, STORAGE_WAIT_MS));
        return Promise.race([Promise.all(Object.keys(games).map(keepSaves)), waiting]);
      })
      .catch((error) => say("The saved games of earlier visits could not be read from the browser: " + error))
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
        // Saves in the folder are kept like the ones made here.
        storageChanged(PLAY_FOLDER + "/" + game + "/" + relative);
      }
      Module._lorvex_files_changed();
      say("Added the game folder " + game + ": type " + game + " at the game prompt.");
    }
    folderPicker.value = "";
  }

  openFolder.addEventListener("click", () => folderPicker.click());
  folderPicker.addEventListener("cancel", backToGame);
  folderPicker.addEventListener("change", () =>
    addPickedFolder()
      .catch((error) => say("The folder could not be added: " + error))
      .finally(backToGame));

  // ---- Transcript, and saves to and from files -----------------------------------------------

  function download(name, blob) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // The transcript is the live region's text: what was printed, each line once.
  transcript.addEventListener("click", () => {
    const blocks = Array.from(log.children, (block) => block.textContent);
    download("lorvex-transcript.txt", new Blob([blocks.join("\n") + "\n"], { type: "text/plain;charset=utf-8" }));
  });

  function encodeBase64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; ++i) binary += String.fromCharCode(bytes[i]);
    return btoa(binary);
  }

  function savesFolders() {
    return Module.FS.readdir(PLAY_FOLDER)
      .filter((game) => game !== "." && game !== "..")
      .map((game) => [game, PLAY_FOLDER + "/" + game + "/" + SAVES])
      .filter(([, folder]) => Module.FS.analyzePath(folder).exists);
  }

  // Every game's saves, as the storage has them now (another page may have saved since).
  async function exportAllSaves() {
    const games = {};
    for (const [game, folder] of savesFolders()) {
      if (storage.kept.has(folder)) await storageReread(folder);
      const files = {};
      for (const name of Module.FS.readdir(folder))
        if (SAVE_FILE_NAME.test(name)) files[name] = encodeBase64(Module.FS.readFile(folder + "/" + name));
      if (Object.keys(files).length) games[game] = files;
    }
    Module._lorvex_files_changed();
    download(SAVES_FILE, new Blob([JSON.stringify({ kind: SAVES_FILE_KIND, games })], { type: "application/json" }));
  }

  // Saves from a file of exportAllSaves: only the two files of saved games, of games this page
  // holds; a save of the same name is replaced.
  async function importSavesFile(file) {
    const data = JSON.parse(await file.text());
    if (!data || data.kind !== SAVES_FILE_KIND || typeof data.games !== "object")
      throw new Error("it is not a file of saved games");
    const folders = new Map(savesFolders());
    let count = 0;
    for (const [game, files] of Object.entries(data.games)) {
      const folder = folders.get(game);
      if (!folder || typeof files !== "object") continue;
      const present = Module.FS.readdir(folder);
      for (const [name, base64] of Object.entries(files)) {
        if (!SAVE_FILE_NAME.test(name) || typeof base64 !== "string") continue;
        for (const other of present.filter((p) => p !== name && p.toLowerCase() === name.toLowerCase())) {
          Module.FS.unlink(folder + "/" + other);
          storageChanged(folder + "/" + other);
        }
        Module.FS.writeFile(folder + "/" + name, decodeBase64(base64));
        storageChanged(folder + "/" + name);
        if (/\.sav$/i.test(name)) ++count;
      }
    }
    Module._lorvex_files_changed();
    if (storage.changes.size && (await storageWrite()) !== 0)
      throw new Error("the browser's storage refused them");
    say(count === 1 ? "Imported 1 saved game." : "Imported " + count + " saved games.");
  }

  exportSaves.addEventListener("click", () =>
    exportAllSaves().catch((error) => say("The saves could not be exported: " + error.message)));
  importSaves.addEventListener("click", () => savesPicker.click());
  savesPicker.addEventListener("cancel", backToGame);
  savesPicker.addEventListener("change", () => {
    const file = savesPicker.files[0];
    savesPicker.value = "";
    if (!file) return backToGame();
    importSavesFile(file)
      .catch((error) => say("The saves could not be imported: " + error.message + "."))
      .finally(backToGame);
  });

  function say(text) {
    notice.textContent = text;
  }

  // A word for screen readers only, said politely once.
  function announce(text) {
    announcer.textContent = announcer.textContent === text ? text + "\u00a0" : text;
  }

  // ---- Runs ---------------------------------------------------------------------------------

  function run() {
    clearKeys();
    edited = { line: "", position: 0, inserting: false };
    showEditedLine();
    showTitle(null);
    escapes = 0;
    running = true;
    playAgain.hidden = true;
    cursor.hidden = false;
    keys.focus();
    ++page.runs;
    if (startingGame) typeText(startingGame + "\n");  // the answer to the game prompt
    Module.ccall("lorvex_run", null, [], [], { async: true }).then(ended, (error) => {
      say("The program stopped: " + error);
      ended();
    });
  }

  const endWaiters = [];
  const idleWaiters = [];

  function ended() {
    showGatheredLines();
    openLine = null;  // a line the run left open (after "*Break*") is not continued by the next
    if (storage.changes.size) storageWrite();
    endWaiters.splice(0).forEach((resolve) => resolve(performance.now()));
    idleWaiters.splice(0).forEach((resolve) => resolve(performance.now()));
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
    idle: () => running && wakeProgram !== null && queuedKeys() === 0,
    drawRow,
    placeCursor,
    bell,
    editedLine,
    log: logPrinted,
    statusLine,
    takeKeys,
    waitForKey: async () => {
      if (queuedKeys()) return nextKey();
      showGatheredLines();
      // What a save moved into place after its last sync is stored before the player goes on.
      if (storage.changes.size) await storageWrite();
      if (queuedKeys()) return nextKey();
      if (page.firstPromptAt === null) page.firstPromptAt = performance.now();
      idleWaiters.splice(0).forEach((resolve) => resolve(performance.now()));
      return new Promise((resolve) => (wakeProgram = resolve));
    },
    typeText,
    // The time from the start of the page load to the first wait for a key, in ms.
    firstPromptAt: null,
    whenEnded: () => new Promise((resolve) => endWaiters.push(resolve)),
    // The time the program next waits for a key with none typed ahead (or ends).
    whenIdle: () => new Promise((resolve) => idleWaiters.push(resolve)),
    showFailure: (text) => say("The program stopped: " + text),
    // Whether the file or folder lies in the browser's storage (a SAVES folder).
    keepsInStorage: (path) => !!storage.database && keptFolderOf(absolutePath(path)) !== null,
    storageChanged,
    storageHasChanges: () => storage.changes.size > 0,
    storageWrite,
    storageReread: (folder) => storageReread(folder).catch(() => 0),
  };
  window.lorvexPage = page;

  fit();
  // The served page plays offline after a first visit; the one-file page needs nothing.
  if (!window.lorvexOneFile && location.protocol.startsWith("http") && navigator.serviceWorker) {
    window.addEventListener("load", () =>
      navigator.serviceWorker.register("service-worker.js").catch((error) =>
        console.warn("The page will not play offline: " + error)));
  }
  const settings = {
    page,
    preRun: [bundledGames],
    onRuntimeInitialized: () => {
      lineLimit = Module._lorvex_line_limit();
      storage.commitRecord = Module.UTF8ToString(Module._lorvex_commit_record_extension());
      keyOther = Module._lorvex_key_other();
      run();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };

  // The program. Where the browser suspends WebAssembly itself (JSPI), the build made for that:
  // nothing in it is instrumented for the suspension and its exceptions are WebAssembly's own,
  // so it is smaller and quicker. Elsewhere the build that suspends itself (ASYNCIFY), which is
  // also the one the one-file page holds.
  const JSPI_PROGRAM = "lorvex-jspi";
  const WAITS = ["PageWaitForKey", "PageStorageWrite", "PageStorageReread"];  // main/web_main.cpp
  const jspi = typeof WebAssembly.Suspending === "function" &&
    typeof WebAssembly.promising === "function";
  if (jspi && !window.lorvexOneFile) {
    settings.instantiateWasm = (imports, receiveInstance) => {
      for (const name of WAITS) imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
      const wasm = () => fetch(JSPI_PROGRAM + ".wasm", { credentials: "same-origin" });
      WebAssembly.instantiateStreaming(wasm(), imports)
        // A server that does not say application/wasm: the bytes, compiled as they are.
        .catch(() => wasm().then((answer) => answer.arrayBuffer())
          .then((bytes) => WebAssembly.instantiate(bytes, imports)))
        .then(({ instance, module }) => {
          // The run is the one call that may wait: it gives a promise of its end.
          const exports = Object.assign({}, instance.exports,
            { lorvex_run: WebAssembly.promising(instance.exports.lorvex_run) });
          receiveInstance({ exports }, module);
        }, (error) => say("The program could not be loaded: " + error));
      return {};
    };
  }
  if (!window.lorvexOneFile) {
    const program = jspi ? JSPI_PROGRAM : "lorvex";
    const preload = document.createElement("link");
    Object.assign(preload, { rel: "preload", href: program + ".wasm", as: "fetch",
      type: "application/wasm", crossOrigin: "anonymous" });
    document.head.appendChild(preload);
    const script = document.createElement("script");
    script.src = program + ".js";
    script.onerror = () => say("The program could not be loaded: " + script.src + " is missing.");
    document.body.appendChild(script);
  }
  return settings;
})();
