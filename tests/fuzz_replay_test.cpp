// Replays the fuzzers' seeds and every input a fuzzer found a fault with through the same code as
// the fuzz targets, in an ordinary build: each game must play to its end without a crash, a hang
// or a write outside its play folder, and each search input must find what the exact reader
// finds (the search fuzzer aborts where they differ). A hang fails the test by an alarm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/game_from_bytes.h"
#include "test_support.h"

// The search fuzzer's target (fuzz/field_search_fuzzer.cpp), linked into the tests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kReplaySeconds = 10;

// The files of the folders, as paths from the source folder, in order.
std::vector<std::string> InputsIn(std::initializer_list<const char*> folders) {
  std::vector<std::string> inputs;
  for (const char* folder : folders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(LORVEX_SOURCE_DIR) / folder, error)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inputs.push_back(fs::relative(entry.path(), LORVEX_SOURCE_DIR).string());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Runs one input in a child of its own, so that a hang or a crash fails this one test. The run
// gives the problem it found ("" for none).
void RunInChild(const std::string& input,
                const std::function<std::string(const uint8_t*, size_t)>& run) {
  const auto bytes = ReadFile(fs::path(LORVEX_SOURCE_DIR) / input);
  ASSERT_TRUE(bytes.has_value());
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    alarm(kReplaySeconds);
    const std::string message = run(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    size_t written = 0;
    while (written < message.size()) {
      const ssize_t n = write(report[1], message.data() + written, message.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    _exit(message.empty() ? 0 : 3);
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

// The seed corpus of the games, and the inputs kept for faults the fuzzer found.
class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, PlaysToTheEndInsideItsSandbox) {
  // On the real file system and in memory, as the two whole-game fuzzers play it.
  RunInChild(GetParam(), [](const uint8_t* data, size_t size) {
    auto result = fuzzing::PlayBytes(data, size);
    if (result.problem.empty()) {
      result = fuzzing::PlayBytesInMemory(data, size);
      if (!result.problem.empty()) result.problem = "in memory: " + result.problem;
    }
    return result.problem.empty() ? std::string()
                                  : result.problem + "\n--- transcript ---\n" + result.transcript;
  });
}

// The search fuzzer's corpus: the search for a field in place against the exact reader.
class SearchFuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(SearchFuzzReplay, FindsWhatTheExactReaderFinds) {
  // The target makes its work folder in the temporary folder: this one, removed after the run.
  const TemporaryFolder temporary;
  RunInChild(GetParam(), [&](const uint8_t* data, size_t size) {
    setenv("TMPDIR", temporary.path().c_str(), 1);
    LLVMFuzzerTestOneInput(data, size);  // aborts where the two differ
    return std::string();
  });
}

std::string InputName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay,
                         ::testing::ValuesIn(InputsIn({"fuzz/corpus", "tests/fixtures/fuzz"})),
                         InputName);
INSTANTIATE_TEST_SUITE_P(Inputs, SearchFuzzReplay,
                         ::testing::ValuesIn(InputsIn({"fuzz/search_corpus"})), InputName);

}  // namespace
}  // namespace lorvex::testing
