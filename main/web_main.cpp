// The browser build's entry: the web host's calls go to the page's script (web/page.js), which
// draws the screen, collects the keys and keeps the live region. The page starts a run with
// lorvex_run and maps each key with lorvex_browser_key while the program waits for one.
#include <emscripten.h>

#include <exception>
#include <string>

#include "files/file_channel.h"
#include "state/control.h"
#include "state/game_state.h"
#include "start_up/start_up.h"
#include "host/host.h"
#include "platform/web_file_system.h"
#include "platform/web_page.h"

// clang-format off
EM_JS(void, PageDrawRow, (int row, const char* glyphs, const char* colours), {
  Module.page.drawRow(row, UTF8ToString(glyphs), UTF8ToString(colours));
});
EM_JS(void, PagePlaceCursor, (int row, int column), { Module.page.placeCursor(row, column); });
EM_JS(void, PageBell, (), { Module.page.bell(); });
EM_JS(void, PageLogText, (const char* text), { Module.page.logText(UTF8ToString(text)); });
EM_JS(void, PageLogLineEnd, (), { Module.page.logLineEnd(); });
EM_JS(void, PageStatusLine, (const char* text), { Module.page.statusLine(UTF8ToString(text)); });
EM_JS(int, PagePollKey, (), { return Module.page.pollKey(); });
EM_ASYNC_JS(int, PageWaitForKey, (), { return await Module.page.waitForKey(); });
EM_JS(int, PageKeepsInStorage, (const char* path), {
  return Module.page.keepsInStorage(UTF8ToString(path)) ? 1 : 0;
});
EM_ASYNC_JS(int, PagePersist, (const char* path), {
  return await Module.page.persist(UTF8ToString(path));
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
  }

  int ReadKey(bool wait) {
    const int typed = PagePollKey();
    if (typed != kKeyNone || !wait) return typed;
    Draw();
    return PageWaitForKey();
  }

 private:
  Screen presented_;
  ChangedRows changed_;
  bool pending_ = false;
};

void RunOnce() {
  PageScreen page;
  LiveRegionLines live({
      .text = [](std::string_view text) { PageLogText(std::string(text).c_str()); },
      .lineEnd = [] { PageLogLineEnd(); },
      .statusLine = [](std::string_view text) { PageStatusLine(std::string(text).c_str()); },
  });
  // Only a path in the browser's storage suspends the program while it is copied there.
  WebFileSystem files([](const std::string& path) {
    if (!PageKeepsInStorage(path.c_str())) return HostError::None;
    return PagePersist(path.c_str()) == 0 ? HostError::None : HostError::IoError;
  });
  runningFiles = &files;
  Host host;
  host.lineMode = false;
  host.readKey = [&page](bool wait) { return page.ReadKey(wait); };
  host.present = [&page](const Screen& screen) { page.Present(screen); };
  host.bell = [] { PageBell(); };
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

// The key codes the page must know: "nothing typed yet" and "a key with no function here".
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_key_none() {
  return lorvex::kKeyNone;
}
extern "C" EMSCRIPTEN_KEEPALIVE int lorvex_key_other() {
  return lorvex::kKeyOther;
}
