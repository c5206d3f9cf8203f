// Test harness: a GameState on a scripted keyboard and an in-memory screen, inside a fresh
// temporary folder that becomes the current directory for the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "console/field_reader.h"
#include "console/screen.h"
#include "flow/control.h"
#include "flow/game_state.h"
#include "flow/start_up.h"
#include "host/fault_injecting_file_system.h"
#include "host/host.h"
#include "host/posix_file_system.h"

namespace lorvex::testing {

// A temporary folder that is the current directory while it lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes bytes exactly as given (use "\r\n" for line ends), creating folders on the way.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Joins lines with CR LF after each.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

inline std::string Repeat(char c, int count) {
  return std::string(size_t(count), c);
}

// Key codes from texts (each byte a key) and single key codes, in order.
inline std::vector<int> Keys(std::initializer_list<std::variant<const char*, int>> parts) {
  std::vector<int> keys;
  for (const auto& part : parts) {
    if (std::holds_alternative<int>(part)) {
      keys.push_back(std::get<int>(part));
    } else {
      for (const char* p = std::get<const char*>(part); *p; ++p) keys.push_back((unsigned char)*p);
    }
  }
  return keys;
}

// The lowest free descriptor: equal before and after an operation when it leaks none.
inline int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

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
    return false;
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
  int presents = 0;
  int bells = 0;
};

// A scratch folder as the current directory and a game state in it with no trap armed, so that
// every failure is only recorded and the run goes on.
struct ChannelBench {
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;

  // The failure a step raised, 0 for none; exactly one failure is expected at most.
  int FailureOf(const std::function<void()>& step) {
    const long before = state.trap.failureCount;
    step();
    const long raised = state.trap.failureCount - before;
    EXPECT_LE(raised, 1) << "a step raised more than one failure";
    return raised == 0 ? 0 : state.trap.lastFailure;
  }
  std::string Field(int channel) {
    std::string field = "<none>";
    ReadField(state, channel, field);
    return field;
  }
  long HostCalls() const { return console.files.faults.callCount; }
};

}  // namespace lorvex::testing
