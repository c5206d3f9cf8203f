// Replays the fuzzer's seed games and every input the fuzzer found a fault with through the
// same code as the fuzz target, in an ordinary build: each must play to its end without a
// crash, a hang or a write outside its play folder. A hang fails the test by an alarm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/game_from_bytes.h"
#include "test_support.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kReplaySeconds = 10;

// The seed corpus, and the inputs kept for faults the fuzzer found.
std::vector<std::string> ReplayInputs() {
  std::vector<std::string> inputs;
  for (const char* folder : {"fuzz/corpus", "tests/fixtures/fuzz"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(LORVEX_SOURCE_DIR) / folder, error)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inputs.push_back(fs::relative(entry.path(), LORVEX_SOURCE_DIR).string());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, PlaysToTheEndInsideItsSandbox) {
  const auto bytes = ReadFile(fs::path(LORVEX_SOURCE_DIR) / GetParam());
  ASSERT_TRUE(bytes.has_value());
  // Each input runs in a child of its own, so that a hang or a crash fails this one test.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    alarm(kReplaySeconds);
    // On the real file system and in memory, as the two whole-game fuzzers play it.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    auto result = fuzzing::PlayBytes(data, bytes->size());
    if (result.problem.empty()) {
      result = fuzzing::PlayBytesInMemory(data, bytes->size());
      if (!result.problem.empty()) result.problem = "in memory: " + result.problem;
    }
    const std::string message =
        result.problem.empty() ? "" : result.problem + "\n--- transcript ---\n" + result.transcript;
    size_t written = 0;
    while (written < message.size()) {
      const ssize_t n = write(report[1], message.data() + written, message.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    _exit(result.problem.empty() ? 0 : 3);
  }
  close(report[1]);
  std::string message;
  char chunk[4096];
  for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) message.append(chunk, size_t(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) {
    FAIL() << (WTERMSIG(status) == SIGALRM
                   ? "hung for more than " + std::to_string(kReplaySeconds) + " s"
                   : "crashed with signal " + std::to_string(WTERMSIG(status)));
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}

std::string InputName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, ::testing::ValuesIn(ReplayInputs()), InputName);

}  // namespace
}  // namespace lorvex::testing
