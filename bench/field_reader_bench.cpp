// The field reader over a large generated game-format file, beside two plain ways of going over
// the same bytes in the same run: read() with a memchr scan for line ends, and std::getline with
// a split at commas. The ratios show what the field syntax costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "host/host.h"
#include "platform/posix_file_system.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace {

constexpr size_t kFileBytes = size_t(64) << 20;

// A game file of at least 64 MiB: descriptions, markers, comments, quoted lines with commas,
// action blocks, CR LF line ends.
const std::filesystem::path& LargeGameFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("lorvex-fields-" + std::to_string(getpid()) + ".rm");
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(7);
    const char* lines[] = {
        "You stand in a dusty hall. A door leads down into the dark cellar below.",
        "%I key",
        "A brass key lies here.",
        "# a comment that the reader passes over",
        "\"Quoted, with commas, and more text after them.\"",
        "@OPEN DOOR",
        "CHKITEM 1 key",
        "GOTO cellar",
        "SAY The door is locked.",
        "END",
        "short, fields, on, one, line",
    };
    size_t written = 0;
    while (written < kFileBytes) {
      const std::string line = std::string(lines[random() % std::size(lines)]) + "\r\n";
      out << line;
      written += line.size();
    }
    return file;
  }();
  return path;
}

// Reads every field of the large file with `read` on a fresh game and channel.
template <typename Read>
void ReadEveryField(benchmark::State& state, Read read) {
  // The channels take paths relative to the current directory only.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(LargeGameFile().parent_path());
  const std::string path = LargeGameFile().filename().string();
  size_t fields = 0;
  for (auto _ : state) {
    lorvex::PosixFileSystem files;
    lorvex::Host host;
    host.files = &files;
    lorvex::GameState game;
    game.host = &host;
    lorvex::OpenChannel(game, path, 2, lorvex::ChannelMode::Read);
    fields = 0;
    // The read reports the end of the data itself.
    while (read(game)) ++fields;
    lorvex::CloseChannel(game, 2);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
  state.counters["fields"] = double(fields);
  std::filesystem::current_path(previous);
}

// Every field read by `read` into a field of its type.
template <typename Field, bool (*Read)(lorvex::GameState&, int, Field&)>
void ReadEveryFieldBy(benchmark::State& state) {
  Field field;
  ReadEveryField(state, [&](lorvex::GameState& game) {
    const bool read = Read(game, 2, field);
    benchmark::DoNotOptimize(field.data());
    return read;
  });
}

// Each field copied into a text of its own.
void BM_ReadNextField(benchmark::State& state) {
  ReadEveryFieldBy<std::string, lorvex::ReadNextField>(state);
}

// Each field viewed where it stands.
void BM_ViewNextField(benchmark::State& state) {
  ReadEveryFieldBy<std::string_view, lorvex::ViewNextField>(state);
}

void BM_ReadAndMemchrLines(benchmark::State& state) {
  const std::string path = LargeGameFile().string();
  std::string buffer(64 << 10, '\0');
  size_t lines = 0;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    lines = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      const char* at = buffer.data();
      const char* end = at + got;
      while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr) {
        ++lines;
        ++at;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_GetlineSplit(benchmark::State& state) {
  const std::string path = LargeGameFile().string();
  size_t fields = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    fields = 0;
    for (std::string line; std::getline(in, line);) {
      size_t start = 0;
      for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
        std::string field = line.substr(start, comma - start);
        benchmark::DoNotOptimize(field.data());
        ++fields;
      }
      std::string field = line.substr(start);
      benchmark::DoNotOptimize(field.data());
      ++fields;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
  state.counters["fields"] = double(fields);
}

// The quickest repetition beside the median: on a shared machine other work only ever adds time,
// so the least is the steadier figure to compare builds by.
double Least(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Five repetitions in milliseconds, reported as their aggregates with the quickest among them.
void FiveRepetitions(benchmark::internal::Benchmark* run) {
  run->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ComputeStatistics("min", Least)
      ->ReportAggregatesOnly();
}

BENCHMARK(BM_ReadNextField)->Apply(FiveRepetitions);
BENCHMARK(BM_ViewNextField)->Apply(FiveRepetitions);
BENCHMARK(BM_ReadAndMemchrLines)->Apply(FiveRepetitions);
BENCHMARK(BM_GetlineSplit)->Apply(FiveRepetitions);

// Removes the generated file when the benchmarks are done.
struct RemoveLargeFileAtExit {
  ~RemoveLargeFileAtExit() {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::temp_directory_path() /
                                ("lorvex-fields-" + std::to_string(getpid()) + ".rm"),
                            ignored);
  }
} removeLargeFileAtExit;

}  // namespace
