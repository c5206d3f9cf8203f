// The browser build's entry: the web host's calls go to the page's script (web/page.js), which
// draws the screen, collects the keys and keeps the live region. The page starts a run with
// lorvex_run and maps each key with lorvex_browser_key while the program waits for one.
#include <emscripten.h>

#include <array>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "console/line_editor.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "host/host.h"
#include "host/path_names.h"
#include "platform/web_file_system.h"
#include "platform/web_page.h"
#include "start_up/start_up.h"
#include "state/control.h"
#include "state/game_state.h"

// clang-format off
EM_JS(void, PageDrawRow, (int row, const char* glyphs, const char* colours), {
  Module.page.drawRow(row, UTF8ToString(glyphs), UTF8ToString(colours));
});
EM_JS(void, PagePlaceCursor, (int row, int column), { Module.page.placeCursor(row, column); });
EM_JS(void, PageBell, (), { Module.page.bell(); });
EM_JS(void, PageEditedLine, (const char* line, int position, int inserting), {
  Module.page.editedLine(UTF8ToString(line), position, !!inserting);
});
EM_JS(void, PageLog, (const char* text, int size), {
  Module.page.log(UTF8ToString(text, size));
});
EM_JS(void, PageStatusLine, (const char* text), { Module.page.statusLine(UTF8ToString(text)); });
EM_JS(int, PageTakeKeys, (int* keys, int capacity), {
  return Module.page.takeKeys(HEAP32, keys >> 2, capacity);
});
// The waits (for a key, and for the storage). Where the browser suspends the program (the JSPI
// build), each gives the page's promise and the page hands the call to WebAssembly.Suspending;
// elsewhere the suspension is ASYNCIFY's.
#ifdef LORVEX_WEB_JSPI
EM_JS(int, PageWaitForKey, (), { return Module.page.waitForKey(); });
#else
EM_ASYNC_JS(int, PageWaitForKey, (), { return await Module.page.waitForKey(); });
#endif
EM_JS(int, PageKeepsInStorage, (const char* path), {
  return Module.page.keepsInStorage(UTF8ToString(path)) ? 1 : 0;
});
EM_JS(void, PageStorageChanged, (const char* path), {
  Module.page.storageChanged(UTF8ToString(path));
});
EM_JS(int, PageStorageHasChanges, (), { return Module.page.storageHasChanges() ? 1 : 0; });
#ifdef LORVEX_WEB_JSPI
EM_JS(int, PageStorageWrite, (), { return Module.page.storageWrite(); });
EM_JS(int, PageStorageReread, (const char* folder), {
  return Module.page.storageReread(UTF8ToString(folder));
});
#else
EM_ASYNC_JS(int, PageStorageWrite, (), { return await Module.page.storageWrite(); });
EM_ASYNC_JS(int, PageStorageReread, (const char* folder), {
  return await Module.page.storageReread(UTF8ToString(folder));
});
#endif
EM_JS(void, PageShowFailure, (const char* text), { Module.page.showFailure(UTF8ToString(text)); });
// clang-format on

namespace lorvex {
namespace {

constexpr size_t kKeyNameCapacity = 64;
char keyName[kKeyNameCapacity];
WebFileSystem* runningFiles = nullptr;  // the file system of the run in progress

// What the live region and the status element gathered since the page was last drawn: one call
// into the page carries all the lines printed since.
void ShowLiveRegion(LiveRegionLines& live) {
  if (!live.Printed().empty()) PageLog(live.Printed().data(), int(live.Printed().size()));
  live.ClearPrinted();
  if (live.TakeStatusLineChange()) PageStatusLine(live.StatusLine().c_str());
}

// The screen as the program last presented it. Keys typed ahead are taken without drawing or
// suspending the program, several from the page at a time: the page is drawn, only where rows
// changed, when the program has to wait for a key that has not come yet, and at the end.
class PageScreen {
 public:
  explicit PageScreen(LiveRegionLines& live) : live_(live) {}

  // The engine presents its one screen before each wait for a key, and a key typed ahead is
  // taken at once: where the screen is is kept, and it is copied only when drawn.
  void Present(const Screen& screen) {
    presented_ = &screen;
    pending_ = true;
  }

  void Draw() {
    ShowLiveRegion(live_);
    if (!pending_) return;
    pending_ = false;
    if (presented_ != nullptr) {
      const Screen& screen = *presented_;
      for (int row : changed_.Take(screen))
        PageDrawRow(row, RowGlyphs(screen, row).c_str(), RowColours(screen, row).c_str());
      // Column 81 (the row was filled up) has no cell of its own: the cursor waits on column 80.
      PagePlaceCursor(screen.cursorRow,
                      screen.cursorColumn > kScreenColumns ? kScreenColumns : screen.cursorColumn);
    }
    if (edited_ != shownEdited_) {
      shownEdited_ = edited_;
      std::string glyphs;
      AppendGlyphs(glyphs, edited_.line);
      PageEditedLine(glyphs.c_str(), int(edited_.position), edited_.inserting ? 1 : 0);
    }
  }

  // The typed line goes to the page's text field with the screen, not at every key typed ahead.
  void EditedLine(std::string_view line, size_t position, bool inserting) {
    edited_.line.assign(line);
    edited_.position = position;
    edited_.inserting = inserting;
    pending_ = true;
  }

  // Whether the program took a key since it was last asked.
  bool TookKey() { return std::exchange(tookKey_, false); }

  int ReadKey(bool wait) {
    if (nextKey_ == takenKeys_) {
      nextKey_ = 0;
      takenKeys_ = PageTakeKeys(keys_.data(), int(keys_.size()));
    }
    if (nextKey_ < takenKeys_) {
      tookKey_ = true;
      return keys_[size_t(nextKey_++)];
    }
    if (!wait) return kKeyNone;
    Draw();
    tookKey_ = true;
    return PageWaitForKey();
  }

 private:
  struct Edited {
    std::string line;
    size_t position = 0;
    bool inserting = false;
    bool operator==(const Edited&) const = default;
  };

  static constexpr size_t kKeysTakenAtOnce = 256;

  LiveRegionLines& live_;
  std::array<int, kKeysTakenAtOnce> keys_{};
  int takenKeys_ = 0;
  int nextKey_ = 0;
  bool tookKey_ = false;
  const Screen* presented_ = nullptr;
  ChangedRows changed_;
  Edited edited_, shownEdited_;
  bool pending_ = false;
};

void RunOnce() {
  LiveRegionLines live;
  PageScreen page(live);
  // The kept folders read again since the program last took a key: another page may have saved
  // since, but not while this one works off its keys.
  std::unordered_set<std::string> fresh;
  // The program is suspended only while the browser's storage is written or read: the questions
  // before are answered at once.
  WebFileSystem files({
      .keeps = [](const std::string& path) { return PageKeepsInStorage(path.c_str()) != 0; },
      .changed = [](const std::string& path) { PageStorageChanged(path.c_str()); },
      .write =
          [] {
            if (!PageStorageHasChanges()) return HostError::None;
            return PageStorageWrite() == 0 ? HostError::None : HostError::IoError;
          },
      .reread =
          [&page, &fresh](const std::string& folder) {
            if (page.TookKey()) fresh.clear();
            return fresh.insert(NormalPath(folder)).second &&
                   PageStorageReread(folder.c_str()) != 0;
          },
  });
  runningFiles = &files;
  Host host;
  host.lineMode = false;
  host.readKey = [&page](bool wait) { return page.ReadKey(wait); };
  host.present = [&page](const Screen& screen) { page.Present(screen); };
  host.bell = [] { PageBell(); };
  host.editedLine = [&page](std::string_view line, size_t position, bool inserting) {
    page.EditedLine(line, position, inserting);
  };
  host.transcript = [&live](TranscriptEvent event, std::string_view text) {
    live.Take(event, text);
  };
  host.files = &files;
  GameState state;
  state.host = &host;
  try {
    RunProgram(state);
  } catch (const ProgramEndRequest&) {
  } catch (...) {
    runningFiles = nullptr;  // the page may add files after the failure
    ShowLiveRegion(live);    // what was printed before it
    throw;
  }
  CloseAllChannels(state);
  runningFiles = nullptr;
  // The page keeps the screen as last presented, as a terminal does after the end.
  page.Draw();
}

}  // namespace
}  // namespace lorvex

extern "C" {

// One run of the program, from the banner to its end; the page offers "Play again" afterwards.
EMSCRIPTEN_KEEPALIVE void lorvex_run() {
  try {
    lorvex::RunOnce();
  } catch (const std::exception& failure) {
    PageShowFailure(failure.what());
  } catch (...) {
    PageShowFailure("unexpected failure");
  }
}

// Where the page writes a key's name (UTF-8, NUL-ended) before it calls lorvex_browser_key.
EMSCRIPTEN_KEEPALIVE char* lorvex_key_name_buffer() {
  return lorvex::keyName;
}

EMSCRIPTEN_KEEPALIVE int lorvex_browser_key(int character, unsigned modifiers) {
  lorvex::keyName[lorvex::kKeyNameCapacity - 1] = '\0';
  return lorvex::BrowserKeyToKeyCode(char32_t(character), lorvex::keyName, modifiers);
}
}

// The page added files (a folder from the picker) while the program runs.
extern "C" EMSCRIPTEN_KEEPALIVE void lorvex_files_changed() {
  if (lorvex::runningFiles) lorvex::runningFiles->ForgetListings();
}

// The ending of a saved game's commit record: while one that the storage holds is in its folder,
// the save is being completed there, and the storage receives the completed pair at once.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lorvex_commit_record_extension() {
  return lorvex::kCommitRecordExtension;
}

// The longest line the line editor takes: the page says so when a pasted line was longer.
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_line_limit() {
  return int(lorvex::kLineLimit);
}

// The key code the page must know: "a key with no function here".
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_key_other() {
  return lorvex::kKeyOther;
}
