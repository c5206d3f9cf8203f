// The browser build's entry: the web host's calls go to the page's script (web/page.js), which
// draws the screen, collects the keys and keeps the live region. The page starts a run with
// lorvex_run and maps each key with lorvex_browser_key while the program waits for one.
#include <emscripten.h>

#include <exception>
#include <string>

#include "console/line_editor.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "host/host.h"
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
EM_JS(void, PageLogText, (const char* text), { Module.page.logText(UTF8ToString(text)); });
EM_JS(void, PageLogLineEnd, (), { Module.page.logLineEnd(); });
EM_JS(void, PageStatusLine, (const char* text), { Module.page.statusLine(UTF8ToString(text)); });
EM_JS(int, PagePollKey, (), { return Module.page.pollKey(); });
EM_ASYNC_JS(int, PageWaitForKey, (), { return await Module.page.waitForKey(); });
EM_JS(int, PageKeepsInStorage, (const char* path), {
  return Module.page.keepsInStorage(UTF8ToString(path)) ? 1 : 0;
});
EM_JS(void, PageStorageChanged, (const char* path), {
  Module.page.storageChanged(UTF8ToString(path));
});
EM_JS(int, PageStorageHasChanges, (), { return Module.page.storageHasChanges() ? 1 : 0; });
EM_ASYNC_JS(int, PageStorageWrite, (), { return await Module.page.storageWrite(); });
EM_JS(int, PageStorageFresh, (const char* folder), {
  return Module.page.storageFresh(UTF8ToString(folder)) ? 1 : 0;
});
EM_ASYNC_JS(int, PageStorageReread, (const char* folder), {
  return await Module.page.storageReread(UTF8ToString(folder));
});
EM_JS(void, PageShowFailure, (const char* text), { Module.page.showFailure(UTF8ToString(text)); });
// clang-format on

namespace lorvex {
namespace {

constexpr size_t kKeyNameCapacity = 64;
char keyName[kKeyNameCapacity];
WebFileSystem* runningFiles = nullptr;  // the file system of the run in progress

// The screen as the program last presented it. Keys typed ahead are taken without drawing or
// suspending the program: the page is drawn, only where rows changed, when the program has to
// wait for a key that has not come yet, and at the end.
class PageScreen {
 public:
  void Present(const Screen& screen) {
    presented_ = screen;
    pending_ = true;
  }

  void Draw() {
    if (!pending_) return;
    pending_ = false;
    for (int row : changed_.Take(presented_))
      PageDrawRow(row, RowGlyphs(presented_, row).c_str(), RowColours(presented_, row).c_str());
    // Column 81 (the row was filled up) has no cell of its own: the cursor waits on column 80.
    PagePlaceCursor(presented_.cursorRow, presented_.cursorColumn > kScreenColumns
                                              ? kScreenColumns
                                              : presented_.cursorColumn);
    if (edited_ != shownEdited_) {
      shownEdited_ = edited_;
      std::string glyphs;
      for (char byte : edited_.line) glyphs += GlyphOf(uint8_t(byte));
      PageEditedLine(glyphs.c_str(), int(edited_.position), edited_.inserting ? 1 : 0);
    }
  }

  // The typed line goes to the page's text field with the screen, not at every key typed ahead.
  void EditedLine(std::string_view line, size_t position, bool inserting) {
    edited_ = {std::string(line), position, inserting};
    pending_ = true;
  }

  int ReadKey(bool wait) {
    const int typed = PagePollKey();
    if (typed != kKeyNone || !wait) return typed;
    Draw();
    return PageWaitForKey();
  }

 private:
  struct Edited {
    std::string line;
    size_t position = 0;
    bool inserting = false;
    bool operator==(const Edited&) const = default;
  };

  Screen presented_;
  ChangedRows changed_;
  Edited edited_, shownEdited_;
  bool pending_ = false;
};

void RunOnce() {
  PageScreen page;
  LiveRegionLines live({
      .text = [](std::string_view text) { PageLogText(std::string(text).c_str()); },
      .lineEnd = [] { PageLogLineEnd(); },
      .statusLine = [](std::string_view text) { PageStatusLine(std::string(text).c_str()); },
  });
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
          [](const std::string& folder) {
            return !PageStorageFresh(folder.c_str()) && PageStorageReread(folder.c_str()) != 0;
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

// The key codes the page must know: "nothing typed yet" and "a key with no function here".
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_key_none() {
  return lorvex::kKeyNone;
}
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_key_other() {
  return lorvex::kKeyOther;
}
