// Benchmarks of the engine run in this process: room changes through "%P", the action lookup in
// a long room file and a long global action file beside a plain read of the same bytes, and a
// loop of GOTO commands. The whole program runs in line mode, so every room change goes through
// the same driver loop as a real game, and the figures appear as counters in the output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_channel.h"
#include "host/host.h"
#include "inventory/inventory_store.h"
#include "platform/plain_stream_host.h"
#include "platform/posix_file_system.h"
#include "room/command_loop.h"
#include "room/room_entry.h"
#include "start_up/start_up.h"
#include "state/control.h"
#include "state/game_state.h"
#include "tests/temporary_folder.h"

namespace {

using lorvex::GameState;
using lorvex::Host;

using BenchFolder = lorvex::testing::ScratchFolder;

void WriteGameFile(const std::string& path, const std::vector<std::string>& lines) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << "\r\n";
}

void WriteHeader(const std::string& firstRoom) {
  WriteGameFile("g/int.vex", {"[LORVEX]", "Bench", firstRoom, "You", "100"});
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Where the line callback's frame lies on every call: a stack that grows with the number of room
// changes shows as a spread between the first and the last call.
struct StackProbe {
  uintptr_t first = 0;
  uintptr_t last = 0;
  uintptr_t lowest = std::numeric_limits<uintptr_t>::max();
  uintptr_t highest = 0;
  long calls = 0;

  void Record(uintptr_t address) {
    if (calls++ == 0) first = address;
    last = address;
    lowest = std::min(lowest, address);
    highest = std::max(highest, address);
  }
  double FirstToLast() const { return double(int64_t(first) - int64_t(last)); }
  double Range() const { return double(highest - lowest); }
};

// The plain stream host writing to /dev/null, its input replaced by a generator: the folder name
// "g", then `lines` lines made by `next`, then the end of input (which ends the program). The
// lines are made as they are asked for, so a long run holds no script in memory.
std::FILE* NullOutput() {
  static std::FILE* output = std::fopen("/dev/null", "w");
  return output;
}

struct LineHost {
  lorvex::PosixFileSystem files;
  Host host = lorvex::MakePlainStreamHost(stdin, NullOutput());
  StackProbe stack;
  long lineCount = 0;

  LineHost(long lines, std::function<std::string(long)> next) {
    host.files = &files;
    host.readLine = [this, lines, next = std::move(next)]() -> std::optional<std::string> {
      volatile char marker = 0;
      stack.Record(reinterpret_cast<uintptr_t>(&marker));
      const long index = lineCount++;
      if (index == 0) return std::string("g");
      if (index > lines) return std::nullopt;
      return next(index - 1);
    };
  }
};

// Runs the whole program to its end; false when it ended otherwise than by the program end.
bool RunToEnd(Host& host) {
  auto state = std::make_unique<GameState>();
  state->host = &host;
  try {
    lorvex::RunProgram(*state);
  } catch (const lorvex::ProgramEndRequest&) {
    return true;
  }
  return state->roomExit.exit == lorvex::RoomExit::ProgramEnd;
}

// The figures of a whole-program run of `changes` room changes, repeated for every iteration.
void RunRoomChangeProgram(benchmark::State& state, long changes, const char* changeLine,
                          long& rssAfterThousand) {
  StackProbe lastStack;
  for (auto _ : state) {
    // The summary's key wait, then the lines that cause the room changes.
    LineHost run(1 + changes, [changeLine](long index) {
      return index == 0 ? std::string() : std::string(changeLine);
    });
    if (!RunToEnd(run.host)) state.SkipWithError("the program did not end by its end request");
    if (run.lineCount != changes + 3) {
      state.SkipWithError("the program did not take every line");
    }
    lastStack = run.stack;
  }
  const long peak = PeakRssKiB();
  if (changes == 1000) rssAfterThousand = peak;
  state.counters["time_per_change"] = benchmark::Counter(
      double(changes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_KiB"] = double(peak);
  if (changes > 1000 && rssAfterThousand > 0) {
    state.counters["rss_growth_KiB"] = double(peak - rssAfterThousand);
  }
  state.counters["stack_first_to_last_B"] = lastStack.FirstToLast();
  state.counters["stack_range_B"] = lastStack.Range();
}

// A: two rooms whose descriptions each are "%P" to the other. Every room entry waits for one
// key, one empty line here, and then enters the other room.
long roomChangeRssAfterThousand = 0;

void BM_RoomChangeByPause(benchmark::State& state) {
  BenchFolder folder;
  WriteHeader("a");
  WriteGameFile("g/rooms/a.rm", {"[LORVEX ROOM]", "Room A", "&DESC", "%P b", "%H"});
  WriteGameFile("g/rooms/b.rm", {"[LORVEX ROOM]", "Room B", "&DESC", "%P a", "%H"});
  WriteGameFile("g/act.vex", {"@NOTHING", "END"});
  RunRoomChangeProgram(state, state.range(0), "", roomChangeRssAfterThousand);
}
BENCHMARK(BM_RoomChangeByPause)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoomChangeByPause)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// B: one command looked up behind 10,000 action blocks, in the room file and in the global
// action file, beside a plain read of the same file's bytes.
constexpr int kActionBlocks = 10000;

std::vector<std::string> ActionBlocks() {
  std::vector<std::string> lines;
  for (int i = 0; i < kActionBlocks; ++i) {
    lines.push_back("@CMD" + std::to_string(i));
    lines.push_back("SAY x");
    lines.push_back("END");
  }
  return lines;
}
const std::string kWantedCommand = "cmd" + std::to_string(kActionBlocks - 1);

// Reads the whole file with read() into one buffer: what the bytes cost without any parsing.
size_t PlainRead(const char* path, std::vector<char>& buffer) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  size_t total = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    total += size_t(got);
  }
  close(fd);
  return total;
}

double MedianPlainReadSeconds(const char* path) {
  std::vector<char> buffer(1 << 16);
  std::vector<double> times;
  for (int i = 0; i < 101; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainRead(path, buffer));
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + 50, times.end());
  return times[50];
}

void WriteLookupGame(bool inGlobalFile) {
  WriteHeader("r");
  std::vector<std::string> room = {"[LORVEX ROOM]", "Room", "&DESC", "Room.", "%H", "[ACTION]"};
  std::vector<std::string> global = {"@NOTHING", "END"};
  if (inGlobalFile) {
    room.insert(room.end(), {"@NOTHING", "END"});
    global = ActionBlocks();
  } else {
    const auto blocks = ActionBlocks();
    room.insert(room.end(), blocks.begin(), blocks.end());
  }
  WriteGameFile("g/rooms/r.rm", room);
  WriteGameFile("g/act.vex", global);
}

const char* LookupFile(bool inGlobalFile) {
  return inGlobalFile ? "g/act.vex" : "g/rooms/r.rm";
}

void BM_ActionLookup(benchmark::State& state) {
  const bool inGlobalFile = state.range(0) != 0;
  BenchFolder folder;
  WriteLookupGame(inGlobalFile);

  // Failures show their message and wait for a key: no input here, so they end the run.
  lorvex::PosixFileSystem files;
  Host host = lorvex::MakePlainStreamHost(stdin, NullOutput());
  host.files = &files;
  host.readLine = [] { return std::optional<std::string>(); };
  long said = 0;
  host.transcript = [&said](lorvex::TranscriptEvent event, std::string_view text) {
    if (event == lorvex::TranscriptEvent::Text && text == "x") ++said;
  };
  auto game = std::make_unique<GameState>();
  game->host = &host;
  game->gameFolder = std::string("g");
  game->currentRoomId = std::string("r");
  lorvex::OpenChannel(*game, "./g/rooms/r.rm", 1, lorvex::ChannelMode::Read);

  const auto start = std::chrono::steady_clock::now();
  try {
    for (auto _ : state) lorvex::LookUpAction(*game, kWantedCommand);
  } catch (const lorvex::ProgramEndRequest&) {
    state.SkipWithError("the lookup ended the program");
    return;
  }
  const double perCommand =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      double(state.iterations());
  if (said != long(state.iterations())) state.SkipWithError("the wanted block did not run");
  lorvex::CloseAllChannels(*game);

  const double plainRead = MedianPlainReadSeconds(LookupFile(inGlobalFile));
  state.counters["file_KiB"] =
      double(std::filesystem::file_size(LookupFile(inGlobalFile))) / 1024.0;
  state.counters["plain_read_us"] = plainRead * 1e6;
  state.counters["ratio_to_plain_read"] = perCommand / plainRead;
}
BENCHMARK(BM_ActionLookup)
    ->ArgName("global")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainRead(benchmark::State& state) {
  const bool inGlobalFile = state.range(0) != 0;
  BenchFolder folder;
  WriteLookupGame(inGlobalFile);
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) benchmark::DoNotOptimize(PlainRead(LookupFile(inGlobalFile), buffer));
}
BENCHMARK(BM_PlainRead)
    ->ArgName("global")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// LOOK in a room file of 10 MB, beside a plain read of it: the description is at the top and
// the search for "&DESC" starts where the last LOOK left the file (after "%H"), so it reads on
// through the whole action section, meets the end and finds the description from the top.
constexpr size_t kLargeRoomBytes = size_t(10) << 20;

// The plain stream host of the in-process benchmarks: its output thrown away, no input (a
// failure's key wait ends the run), a count of the texts it is given that equal `counted`.
struct CountingHost {
  lorvex::PosixFileSystem files;
  Host host = lorvex::MakePlainStreamHost(stdin, NullOutput());
  long counted = 0;

  explicit CountingHost(std::string counted) {
    host.files = &files;
    host.readLine = [] { return std::optional<std::string>(); };
    host.transcript = [this, counted = std::move(counted)](lorvex::TranscriptEvent event,
                                                           std::string_view text) {
      if (event == lorvex::TranscriptEvent::Text && text == counted) ++this->counted;
    };
  }
};

// Times `step` over the iterations and sets the ratio to a plain read of `file`.
template <typename Step>
void TimeAgainstPlainRead(benchmark::State& state, const char* file, Step step) {
  const auto start = std::chrono::steady_clock::now();
  try {
    for (auto _ : state) step();
  } catch (const lorvex::ProgramEndRequest&) {
    state.SkipWithError("the step ended the program");
    return;
  }
  const double perStep =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      double(state.iterations());
  const double plainRead = MedianPlainReadSeconds(file);
  state.counters["file_KiB"] = double(std::filesystem::file_size(file)) / 1024.0;
  state.counters["plain_read_us"] = plainRead * 1e6;
  state.counters["ratio_to_plain_read"] = perStep / plainRead;
}

void BM_LookInLargeRoom(benchmark::State& state) {
  BenchFolder folder;
  WriteHeader("r");
  std::vector<std::string> room = {"[LORVEX ROOM]", "Room", "&DESC",
                                   "Described.",    "%H",   "[ACTION]"};
  size_t bytes = 0;
  for (int i = 0; bytes < kLargeRoomBytes; ++i) {
    for (std::string line :
         {"@CMD" + std::to_string(i), std::string("SAY x"), std::string("END")}) {
      bytes += line.size() + 2;
      room.push_back(std::move(line));
    }
  }
  WriteGameFile("g/rooms/r.rm", room);
  WriteGameFile("g/act.vex", {"@NOTHING", "END"});

  CountingHost counting("Described.");
  auto game = std::make_unique<GameState>();
  game->host = &counting.host;
  game->gameFolder = std::string("g");
  game->currentRoomId = std::string("r");
  lorvex::OpenChannel(*game, "./g/rooms/r.rm", 1, lorvex::ChannelMode::Read);
  lorvex::RenderDescription(*game);  // leaves the file after "%H", as LOOK does
  counting.counted = 0;
  TimeAgainstPlainRead(state, "g/rooms/r.rm", [&] { lorvex::RenderDescription(*game); });
  if (counting.counted != long(state.iterations())) {
    state.SkipWithError("the description was not shown");
  }
  lorvex::CloseAllChannels(*game);
}
BENCHMARK(BM_LookInLargeRoom)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The item test for the last of 10,000 carried items, beside a plain read of inv.vex.
constexpr int kCarriedItems = 10000;

void BM_ItemTest(benchmark::State& state) {
  BenchFolder folder;
  WriteHeader("r");
  WriteGameFile("g/rooms/r.rm", {"[LORVEX ROOM]", "Room", "&DESC", "Room.", "%H", "[ACTION]"});
  std::vector<std::string> items;
  for (int i = 0; i < kCarriedItems; ++i) items.push_back("ITEM" + std::to_string(i));
  WriteGameFile("g/inv.vex", items);
  const std::string last = items.back();

  CountingHost counting("");
  auto game = std::make_unique<GameState>();
  game->host = &counting.host;
  game->gameFolder = std::string("g");
  game->currentRoomId = std::string("r");
  game->inventoryExists = 1;
  long found = 0;
  TimeAgainstPlainRead(state, "g/inv.vex", [&] { found += lorvex::HasItem(*game, last) ? 1 : 0; });
  if (found != long(state.iterations())) state.SkipWithError("the item was not found");
  lorvex::CloseAllChannels(*game);
}
BENCHMARK(BM_ItemTest)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// C: rooms a and b whose action "@GO" moves to the other room; every command "go" is one room
// change through the action lookup and GOTO.
long gotoRssAfterThousand = 0;

void BM_RoomChangeByGoto(benchmark::State& state) {
  BenchFolder folder;
  WriteHeader("a");
  WriteGameFile("g/rooms/a.rm", {"[LORVEX ROOM]", "Room A", "&DESC", "Room A.", "%H", "[ACTION]",
                                 "@GO", "GOTO b", "END"});
  WriteGameFile("g/rooms/b.rm", {"[LORVEX ROOM]", "Room B", "&DESC", "Room B.", "%H", "[ACTION]",
                                 "@GO", "GOTO a", "END"});
  WriteGameFile("g/act.vex", {"@NOTHING", "END"});
  RunRoomChangeProgram(state, state.range(0), "go", gotoRssAfterThousand);
}
BENCHMARK(BM_RoomChangeByGoto)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoomChangeByGoto)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
