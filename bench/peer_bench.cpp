// Timing of a whole game through the real binary's plain stream: the two-room game in the peer
// folder, played by its command script, beside the same game on the Z-machine interpreter
// dfrotz when that is installed. Per command is the time of N commands less the time of a run
// with none (start-up and quit only), divided by N.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// The peer game is read from here and copied before use: nothing is ever written into it.
const fs::path kPeerFolder = "/work/shared/peer";
const fs::path kFrotz = "/usr/games/dfrotz";

// The command script of N moves, as the peer's own generator prints it.
std::string MovesScript(long moves) {
  const std::string command =
      "python3 " + (kPeerFolder / "moves.py").string() + " " + std::to_string(moves);
  std::string script;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) script.append(chunk, got);
    pclose(pipe);
  }
  return script;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  long peakRssKiB = 0;
};

// Runs the program in `folder` with the script file as standard input and its output thrown
// away; measures the wall time and the child's peak memory.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& folder,
                  const fs::path& script) {
  ChildRun result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(script.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakRssKiB = usage.ru_maxrss;
  return result;
}

double MedianSeconds(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Times `moves` commands of the peer script; `prefix` is what the player types before them.
void TimePeerGame(benchmark::State& state, const std::vector<std::string>& argv,
                  const fs::path& folder, const std::string& prefix) {
  const long moves = state.range(0);
  const fs::path emptyScript = folder / "script-0.txt";
  const fs::path script = folder / "script-n.txt";
  WriteText(emptyScript, prefix + MovesScript(0));
  WriteText(script, prefix + MovesScript(moves));

  std::vector<double> startUp;
  for (int i = 0; i < 5; ++i) {
    const ChildRun run = RunChild(argv, folder, emptyScript);
    if (!run.ok) {
      state.SkipWithError("the program did not end with status 0");
      return;
    }
    startUp.push_back(run.seconds);
  }
  ChildRun last;
  std::vector<double> full;
  for (auto _ : state) {
    last = RunChild(argv, folder, script);
    if (!last.ok) {
      state.SkipWithError("the program did not end with status 0");
      return;
    }
    full.push_back(last.seconds);
  }
  state.counters["start_up_ms"] = MedianSeconds(startUp) * 1e3;
  state.counters["ms_per_command"] = (MedianSeconds(full) - MedianSeconds(startUp)) * 1e3 / moves;
  state.counters["child_peak_rss_KiB"] = double(last.peakRssKiB);
}

void BM_PeerGameLorvex(benchmark::State& state) {
  const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "lorvex";
  if (!fs::exists(binary) || !fs::exists(kPeerFolder / "cave-lorvex")) {
    state.SkipWithError("the lorvex binary or the peer game is missing");
    return;
  }
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  fs::copy(kPeerFolder / "cave-lorvex", copy.path() / "cave", fs::copy_options::recursive);
  // The game prompt takes the folder name, the summary's key wait one empty line.
  TimePeerGame(state, {binary.string()}, copy.path(), "cave\n\n");
}
BENCHMARK(BM_PeerGameLorvex)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PeerGameFrotz(benchmark::State& state) {
  if (!fs::exists(kFrotz) || !fs::exists(kPeerFolder / "cave.z5")) {
    state.SkipWithError("dfrotz or the peer story file is missing");
    return;
  }
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  fs::copy_file(kPeerFolder / "cave.z5", copy.path() / "cave.z5");
  TimePeerGame(state, {kFrotz.string(), "-q", "-m", "-p", "-w", "80", "-h", "25", "cave.z5"},
               copy.path(), "");
}
BENCHMARK(BM_PeerGameFrotz)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
