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
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "host/host.h"
#include "host/screen.h"
#include "platform/posix_file_system.h"
#include "start_up/start_up.h"
#include "state/control.h"
#include "state/game_state.h"
#include "tests/fault_injecting_file_system.h"
#include "tests/scripted_host.h"
#include "tests/temporary_folder.h"

namespace lorvex::testing {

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

// A table case with a name prints as its name when a test on it fails (each test file brings
// this in with a using-declaration beside its cases).
template <typename Case>
requires requires(const Case& c, std::ostream& out) {
  out << c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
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

// How many descriptors the process has open: before and after an operation, the difference is
// what it left open (the file system's own held folders and kept files, or a leak).
inline int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count - 1;  // the listing's own
}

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
