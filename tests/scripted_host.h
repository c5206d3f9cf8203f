// A host on a scripted keyboard or scripted lines and an in-memory screen, for the tests and the
// fuzzers: its file system fails the call it is told to, its transcript is kept as text.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/screen.h"
#include "state/control.h"
#include "state/game_state.h"
#include "start_up/start_up.h"
#include "tests/fault_injecting_file_system.h"
#include "host/host.h"
#include "platform/posix_file_system.h"

namespace lorvex::testing {

// A keyboard that gives scripted keys one at a time, each as if typed just when the program
// waits; keys marked typed-ahead are already in the buffer before the wait. When the script is
// used up the input ends, which ends the program.
struct ScriptedKey {
  int code;
  bool typedAhead = false;
};

class TestConsole {
 public:
  TestConsole() {
    host.readKey = [this](bool wait) {
      if (keys.empty()) return wait ? int(kKeyEndOfInput) : int(kKeyNone);
      if (!wait && !keys.front().typedAhead) return int(kKeyNone);
      int code = keys.front().code;
      keys.pop_front();
      return code;
    };
    host.present = [this](const Screen&) { ++presents; };
    host.bell = [this] { ++bells; };
    host.transcript = [this](TranscriptEvent event, std::string_view text) {
      if (transcript.size() > transcriptLimit) return;
      switch (event) {
        case TranscriptEvent::Text:
        case TranscriptEvent::Echo:
          transcript += text;
          break;
        case TranscriptEvent::LineEnd:
          transcript += "\n";
          break;
        case TranscriptEvent::StatusLine:
          if (!transcript.empty() && transcript.back() != '\n') transcript += "\n";
          transcript += "[";
          transcript += text;
          transcript += "]\n";
          break;
      }
    };
    host.readLine = [this]() -> std::optional<std::string> {
      if (lines.empty()) return std::nullopt;
      std::string line = lines.front();
      lines.pop_front();
      return line;
    };
    host.files = &files;
    state.host = &host;
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  void Key(int code, bool typedAhead = false) { keys.push_back({code, typedAhead}); }
  // Types the text and Enter.
  void TypeLine(std::string_view text) {
    for (unsigned char c : text) Key(c);
    Key(kKeyEnter);
  }

  // Line mode, as the plain stream: every prompt and every key wait takes one of these lines.
  void TypeLines(std::initializer_list<std::string> typed) {
    host.lineMode = true;
    lines.insert(lines.end(), typed.begin(), typed.end());
  }

  // Runs the whole program until it ends; true when it ended through a program end request.
  bool RunProgramToEnd() {
    try {
      RunProgram(state);
    } catch (const ProgramEndRequest&) {
      return true;
    }
    return state.roomExit.exit == RoomExit::ProgramEnd;
  }

  // Row text (1..25) as code-page bytes, trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
      text += char(state.console.screen.At(row, column).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  PosixFileSystem posixFiles;
  FaultInjectingFileSystem files{posixFiles};  // no call fails unless a test says which
  Host host;
  GameState state;
  std::deque<ScriptedKey> keys;
  std::deque<std::string> lines;
  std::string transcript;
  size_t transcriptLimit = std::string::npos;  // what comes after this many bytes is dropped
  int presents = 0;
  int bells = 0;
};

}  // namespace lorvex::testing
