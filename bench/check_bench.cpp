// The authors' checker: a generated game of 1,000 rooms and 10,000 blocks checked without play;
// an exploration of 65,536 states (one room, sixteen items taken and dropped in any order); one
// of a million states (64 items and 2,000 blocks that only SAY), with its peak memory; and a
// chain of 10,000 rooms checked whole.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "check/checker.h"
#include "check/diagnostics.h"
#include "check/exploration.h"
#include "check/game_model.h"
#include "check/static_checks.h"
#include "tests/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRooms = 1000;
constexpr int kBlocksPerRoom = 10;
constexpr int kItems = 16;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh temporary folder holding one game folder "g"; removed at the end.
class GameFolder {
 public:
  fs::path game() const { return root_.path() / "g"; }

 private:
  lorvex::testing::TemporaryFolder root_{"lorvex-check-bench"};
};

// Rooms r0..r999 in a ring; each has ten blocks, one of which goes on to the next room.
void WriteLargeGame(const fs::path& game) {
  WriteText(game / "int.vex", "[LORVEX]\r\nLarge\r\nr0\r\nYou\r\n10\r\n");
  WriteText(
      game / "act.vex",
      "@HELP\r\nSAY Walk on.\r\nEND\r\n@WIN\r\nCHKITEM 1 $done\r\nSCORE 10\r\nWIN\r\nEND\r\n");
  fs::create_directories(game / "SAVES");
  for (int r = 0; r < kRooms; ++r) {
    std::ostringstream room;
    room << "[LORVEX ROOM]\r\nRoom " << r << "\r\n&DESC\r\nRoom number " << r
         << " of the ring.\r\n%H\r\n[ACTION]\r\n@NEXT\r\nGOTO r" << (r + 1) % kRooms
         << "\r\nEND\r\n";
    for (int b = 1; b < kBlocksPerRoom; ++b) {
      room << "@LOOK AT THING " << b << "\r\nCHKITEM 1 $done\r\nSAY It shines.\r\nSAY Thing " << b
           << " of room " << r << ".\r\nEND\r\n";
    }
    if (r == kRooms - 1) room << "@FINISH\r\nITEM $done\r\nDone.\r\nDone already.\r\nEND\r\n";
    WriteText(game / ("rooms/r" + std::to_string(r) + ".rm"), room.str());
  }
}

void BM_CheckStatic1000Rooms10000Blocks(benchmark::State& state) {
  GameFolder folder;
  WriteLargeGame(folder.game());
  const fs::path previous = fs::current_path();
  fs::current_path(folder.game().parent_path());
  long diagnostics = 0;
  for (auto _ : state) {
    lorvex::check::Reporter reporter({});
    lorvex::check::Game game;
    lorvex::check::LoadGame("g", game, reporter);
    lorvex::check::RunStaticChecks(game, reporter);
    diagnostics = reporter.errors() + reporter.warnings();
    benchmark::DoNotOptimize(game.rooms.size());
  }
  fs::current_path(previous);
  state.counters["diagnostics"] = double(diagnostics);
}
BENCHMARK(BM_CheckStatic1000Rooms10000Blocks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One room; sixteen items, each taken and dropped by a block of its own, so every one of the
// 2^16 sets of items is a state; WIN needs them all.
void WriteItemGame(const fs::path& game) {
  WriteText(game / "int.vex", "[LORVEX]\r\nItems\r\nhall\r\nYou\r\n10\r\n");
  WriteText(game / "act.vex", "@HELP\r\nSAY Take them all.\r\nEND\r\n");
  fs::create_directories(game / "SAVES");
  std::ostringstream room;
  room << "[LORVEX ROOM]\r\nHall\r\n&DESC\r\nSixteen things lie here.\r\n%H\r\n[ACTION]\r\n";
  for (int i = 0; i < kItems; ++i) {
    room << "@TAKE " << i << "\r\nITEM thing" << i << "\r\nTaken.\r\nYou have it.\r\nEND\r\n";
    room << "@DROP " << i << "\r\nRMITEM thing" << i << "\r\nDropped.\r\nEND\r\n";
  }
  room << "@WIN\r\n";
  for (int i = 0; i < kItems; ++i) room << "CHKITEM 0 thing" << i << "\r\nSAY Not yet.\r\n";
  room << "CHKITEM 1 thing0\r\nSCORE 10\r\nCHKITEM 1 thing0\r\nWIN\r\nEND\r\n";
  WriteText(game / "rooms/hall.rm", room.str());
}

// Loads and explores the game that `write` makes, once per iteration, with the default limits;
// the count of states explored goes into the benchmark's counters.
void ExploreWrittenGame(benchmark::State& state, void (*write)(const fs::path&)) {
  GameFolder folder;
  write(folder.game());
  const fs::path previous = fs::current_path();
  fs::current_path(folder.game().parent_path());
  long states = 0;
  for (auto _ : state) {
    lorvex::check::Reporter reporter({});
    lorvex::check::Game game;
    lorvex::check::LoadGame("g", game, reporter);
    const auto result = lorvex::check::Explore(game, reporter, lorvex::check::ExplorationLimits{});
    states = result.states;
  }
  fs::current_path(previous);
  state.counters["states"] = double(states);
}

void BM_CheckExplore65536States(benchmark::State& state) {
  ExploreWrittenGame(state, WriteItemGame);
}
BENCHMARK(BM_CheckExplore65536States)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One room; 64 items, each taken and dropped by a block of its own, and 2,000 blocks that only
// SAY: 2^64 sets of items, so the exploration stops at the default million states.
void WriteHugeItemGame(const fs::path& game) {
  WriteText(game / "int.vex", "[LORVEX]\r\nMany\r\nhall\r\nYou\r\n10\r\n");
  WriteText(game / "act.vex", "@HELP\r\nSAY Take them all.\r\nEND\r\n");
  fs::create_directories(game / "SAVES");
  std::ostringstream room;
  room << "[LORVEX ROOM]\r\nHall\r\n&DESC\r\nThings lie here.\r\n%H\r\n[ACTION]\r\n";
  for (int i = 0; i < 64; ++i) {
    room << "@TAKE " << i << "\r\nITEM thing" << i << "\r\nTaken.\r\nYou have it.\r\nEND\r\n";
    room << "@DROP " << i << "\r\nRMITEM thing" << i << "\r\nDropped.\r\nEND\r\n";
  }
  for (int i = 0; i < 2000; ++i) room << "@SING " << i << "\r\nSAY La.\r\nEND\r\n";
  room << "@WIN\r\nCHKITEM 1 thing63\r\nWIN\r\nEND\r\n";
  WriteText(game / "rooms/hall.rm", room.str());
}

double PeakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Run alone (--benchmark_filter=Million) for the peak to be this benchmark's own.
void BM_CheckExploreMillionStates64Items(benchmark::State& state) {
  ExploreWrittenGame(state, WriteHugeItemGame);
  state.counters["peak_MiB"] = PeakMemoryMiB();
}
BENCHMARK(BM_CheckExploreMillionStates64Items)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Rooms r0 to r9999, each leading on to the next and back; the last one wins.
void WriteChainGame(const fs::path& game, int rooms) {
  WriteText(game / "int.vex", "[LORVEX]\r\nChain\r\nr0\r\nYou\r\n10\r\n");
  WriteText(game / "act.vex", "@HELP\r\nSAY Walk on.\r\nEND\r\n");
  fs::create_directories(game / "SAVES");
  for (int r = 0; r < rooms; ++r) {
    std::ostringstream room;
    room << "[LORVEX ROOM]\r\nRoom " << r << "\r\n&DESC\r\nA room of the chain.\r\n%H\r\n"
         << "[ACTION]\r\n";
    if (r + 1 < rooms) room << "@ON\r\nGOTO r" << r + 1 << "\r\nEND\r\n";
    if (r > 0) room << "@BACK\r\nGOTO r" << r - 1 << "\r\nEND\r\n";
    if (r + 1 == rooms) room << "@WIN\r\nSCORE 10\r\nWIN\r\nEND\r\n";
    WriteText(game / ("rooms/r" + std::to_string(r) + ".rm"), room.str());
  }
}

// The whole check of a 10,000-room chain: reading, the checks without play, the exploration and
// the walkthrough played by the player in this process.
void BM_CheckChain10000Rooms(benchmark::State& state) {
  GameFolder folder;
  WriteChainGame(folder.game(), 10'000);
  const fs::path previous = fs::current_path();
  fs::current_path(folder.game().parent_path());
  size_t walkthrough = 0;
  for (auto _ : state) {
    lorvex::check::Reporter reporter({});
    lorvex::check::Game game;
    lorvex::check::LoadGame("g", game, reporter);
    lorvex::check::RunStaticChecks(game, reporter);
    const auto result = lorvex::check::Explore(game, reporter, lorvex::check::ExplorationLimits{});
    walkthrough = result.walkthrough.size();
  }
  fs::current_path(previous);
  state.counters["walkthrough_lines"] = double(walkthrough);
}
BENCHMARK(BM_CheckChain10000Rooms)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
