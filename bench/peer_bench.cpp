// Timing of a whole game through the real binary's plain stream: the two-room game in the peer
// folder, played by its command script, beside the same game on the Z-machine interpreter
// dfrotz when that is installed. Per command is the time of N commands less the time of a run
// with none (start-up and quit only), divided by N.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// The peer game is read from here and copied before use: nothing is ever written into it.
const fs::path kPeerFolder = "/work/shared/peer";
const fs::path kFrotz = "/usr/games/dfrotz";
const fs::path kStrace = "/usr/bin/strace";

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
  double cpuSeconds = 0;  // the child's user and system time: less shaken by a busy machine
};

// Starts the program in `folder` with the given descriptors as its standard input, output and
// errors; -1 when it could not be started.
pid_t StartChild(const std::vector<std::string>& argv, const fs::path& folder, int in, int out,
                 int errors) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in < 0 || out < 0 || errors < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(errors, 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child started at `start` and gives its figures.
ChildRun FinishChild(pid_t pid, std::chrono::steady_clock::time_point start) {
  ChildRun result;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakRssKiB = usage.ru_maxrss;
  result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return result;
}

// Runs the program in `folder` with the script file as standard input and its output thrown
// away; measures the wall time and the child's peak memory.
ChildRun RunChild(const std::vector<std::string>& argv, const fs::path& folder,
                  const fs::path& script) {
  const int in = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartChild(argv, folder, in, out, out);
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  if (pid < 0) return {};
  return FinishChild(pid, start);
}

// Runs the program in `folder` with pipes on both sides, as a program that drives it would: the
// script is written into its input as fast as it takes it, and its output is read as it comes.
ChildRun RunChildThroughPipes(const std::vector<std::string>& argv, const fs::path& folder,
                              const std::string& script) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {};
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  const int errors = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = StartChild(argv, folder, in[0], out[1], errors);
  if (errors >= 0) close(errors);
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int input = in[1];
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {input, POLLOUT, 0}};
    if (poll(fds, input >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (input >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(input, script.data() + written, script.size() - written);
      if (n > 0) written += size_t(n);
      if (written == script.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(input);
        input = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[65536];
      if (read(out[0], chunk, sizeof chunk) <= 0) break;
    }
  }
  if (input >= 0) close(input);
  close(out[0]);
  return FinishChild(pid, start);
}

double MedianSeconds(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Times `moves` commands of the peer script; `prefix` is what the player types before them.
// With `throughPipes` the script goes in and the output comes out through pipes, read as it
// comes; otherwise the script is a file and the output goes to /dev/null.
void TimePeerGame(benchmark::State& state, const std::vector<std::string>& argv,
                  const fs::path& folder, const std::string& prefix, bool throughPipes = false) {
  const long moves = state.range(0);
  const fs::path emptyScript = folder / "script-0.txt";
  const fs::path script = folder / "script-n.txt";
  const std::string emptyText = prefix + MovesScript(0);
  const std::string text = prefix + MovesScript(moves);
  WriteText(emptyScript, emptyText);
  WriteText(script, text);
  auto run = [&](bool full) {
    if (throughPipes) return RunChildThroughPipes(argv, folder, full ? text : emptyText);
    return RunChild(argv, folder, full ? script : emptyScript);
  };

  std::vector<double> startUp;
  for (int i = 0; i < 5; ++i) {
    const ChildRun none = run(false);
    if (!none.ok) {
      state.SkipWithError("the program did not end with status 0");
      return;
    }
    startUp.push_back(none.seconds);
  }
  ChildRun last;
  std::vector<double> full;
  for (auto _ : state) {
    last = run(true);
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

// The player under test: the lorvex beside this benchmark program, or the one named by
// LORVEX_BENCH_PLAYER (to measure an earlier build in the same run as the peer).
fs::path PlayerBinary() {
  if (const char* named = std::getenv("LORVEX_BENCH_PLAYER")) return named;
  return fs::read_symlink("/proc/self/exe").parent_path() / "lorvex";
}

// dfrotz on the peer story file, at the same 80x25 and without its own prompts.
std::vector<std::string> FrotzCommand() {
  return {kFrotz.string(), "-q", "-m", "-p", "-w", "80", "-h", "25", "cave.z5"};
}

// A scratch folder holding the peer game for lorvex (as "cave") and the story file for dfrotz.
// `entries` pads the folder with empty files up to that many entries in all (the scripts the
// benchmark writes count among them), so that a command's cost can be seen against it.
bool SetUpPeerFolder(benchmark::State& state, const lorvex::testing::TemporaryFolder& copy,
                     long entries = 0) {
  if (!fs::exists(PlayerBinary()) || !fs::exists(kPeerFolder / "cave-lorvex")) {
    state.SkipWithError("the lorvex binary or the peer game is missing");
    return false;
  }
  fs::copy(kPeerFolder / "cave-lorvex", copy.path() / "cave", fs::copy_options::recursive);
  fs::copy_file(kPeerFolder / "cave.z5", copy.path() / "cave.z5");
  constexpr long kScripts = 2;  // script-0.txt and script-n.txt
  const long present = long(std::distance(fs::directory_iterator(copy.path()), {})) + kScripts;
  for (long i = present; i < entries; ++i) {
    WriteText(copy.path() / ("pad" + std::to_string(i) + ".txt"), "");
  }
  return true;
}

// The peer game on each program, with the script from a file and the output thrown away, or
// through pipes on both sides, as a program that drives the game sees it.
void PeerGameLorvex(benchmark::State& state, bool throughPipes) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!SetUpPeerFolder(state, copy)) return;
  // The game prompt takes the folder name, the summary's key wait one empty line.
  TimePeerGame(state, {PlayerBinary().string()}, copy.path(), "cave\n\n", throughPipes);
}

void PeerGameFrotz(benchmark::State& state, bool throughPipes) {
  if (!fs::exists(kFrotz) || !fs::exists(kPeerFolder / "cave.z5")) {
    state.SkipWithError("dfrotz or the peer story file is missing");
    return;
  }
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  fs::copy_file(kPeerFolder / "cave.z5", copy.path() / "cave.z5");
  TimePeerGame(state, FrotzCommand(), copy.path(), "", throughPipes);
}

const bool kPeerGamesRegistered = [] {
  struct Variant {
    const char* name;
    void (*play)(benchmark::State&, bool);
    bool throughPipes;
    int repetitions;
  };
  for (const Variant& variant : {Variant{"BM_PeerGameLorvex", PeerGameLorvex, false, 3},
                                 Variant{"BM_PeerGameFrotz", PeerGameFrotz, false, 3},
                                 Variant{"BM_PeerGameThroughPipesLorvex", PeerGameLorvex, true, 5},
                                 Variant{"BM_PeerGameThroughPipesFrotz", PeerGameFrotz, true, 5}}) {
    benchmark::RegisterBenchmark(variant.name, variant.play, variant.throughPipes)
        ->Arg(10000)
        ->Iterations(1)
        ->Repetitions(variant.repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The peer game's cost per command against the number of entries in the current folder (the
// folder that holds the game's folder).
void BM_PeerGameByFolderSize(benchmark::State& state) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!SetUpPeerFolder(state, copy, state.range(1))) return;
  TimePeerGame(state, {PlayerBinary().string()}, copy.path(), "cave\n\n");
  state.counters["entries"] = double(std::distance(fs::directory_iterator(copy.path()), {}));
}
BENCHMARK(BM_PeerGameByFolderSize)
    ->ArgNames({"commands", "entries"})
    ->Args({1000, 14})
    ->Args({1000, 1000})
    ->Args({1000, 10000})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Start-up to the first prompt and out again: lorvex answers "0" at the game prompt; dfrotz
// starts the story and meets the end of its input at the first prompt. Wall time and peak memory
// of the child, medians of 51 runs.
void TimeStartUp(benchmark::State& state, const std::vector<std::string>& argv,
                 const fs::path& folder, const std::string& input) {
  const fs::path script = folder / "start.txt";
  WriteText(script, input);
  std::vector<double> times;
  std::vector<double> cpu;
  std::vector<double> memory;
  for (auto _ : state) {
    for (int i = 0; i < 51; ++i) {
      const ChildRun run = RunChild(argv, folder, script);
      if (!run.ok) {
        state.SkipWithError("the program did not end with status 0");
        return;
      }
      times.push_back(run.seconds);
      cpu.push_back(run.cpuSeconds);
      memory.push_back(double(run.peakRssKiB));
    }
  }
  state.counters["start_up_ms"] = MedianSeconds(times) * 1e3;
  state.counters["child_cpu_ms"] = MedianSeconds(cpu) * 1e3;
  state.counters["child_peak_rss_KiB"] = MedianSeconds(memory);
}

// Both programs start from a copy written the same way, in the scratch folder: how a file was
// written shapes how its pages sit in the page cache, and so how fast the start's page faults
// map them (a file just written by the linker starts several per cent slower than a copy of it,
// while dfrotz was written by the package manager).
std::string FreshCopy(const fs::path& program, const lorvex::testing::TemporaryFolder& copy) {
  const fs::path programs = copy.path() / "programs";
  fs::create_directories(programs);
  const fs::path target = programs / program.filename();
  fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  return target.string();
}

void BM_StartUpLorvex(benchmark::State& state) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!SetUpPeerFolder(state, copy)) return;
  TimeStartUp(state, {FreshCopy(PlayerBinary(), copy)}, copy.path(), "0\n");
}
BENCHMARK(BM_StartUpLorvex)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_StartUpFrotz(benchmark::State& state) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!fs::exists(kFrotz) || !SetUpPeerFolder(state, copy)) {
    state.SkipWithError("dfrotz or the peer game is missing");
    return;
  }
  std::vector<std::string> command = FrotzCommand();
  command[0] = FreshCopy(command[0], copy);
  TimeStartUp(state, command, copy.path(), "");
}
BENCHMARK(BM_StartUpFrotz)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// System calls per command, counted by strace: (calls of N commands - calls of none) / N.
long CountSystemCalls(const std::vector<std::string>& argv, const fs::path& folder,
                      const fs::path& script) {
  const fs::path counts = folder / "strace.txt";
  std::vector<std::string> traced = {kStrace.string(), "-f", "-c", "-o", counts.string()};
  traced.insert(traced.end(), argv.begin(), argv.end());
  if (!RunChild(traced, folder, script).ok) return -1;
  std::ifstream in(counts);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> columns;
    for (std::string word; words >> word;) columns.push_back(word);
    if (columns.size() >= 5 && columns.back() == "total") return std::stol(columns[3]);
  }
  return -1;
}

void CountPeerGameCalls(benchmark::State& state, const std::vector<std::string>& argv,
                        const fs::path& folder, const std::string& prefix) {
  if (!fs::exists(kStrace)) {
    state.SkipWithError("strace is missing");
    return;
  }
  const long moves = state.range(0);
  WriteText(folder / "script-0.txt", prefix + MovesScript(0));
  WriteText(folder / "script-n.txt", prefix + MovesScript(moves));
  double perCommand = 0;
  for (auto _ : state) {
    fs::remove(folder / "cave" / "inv.vex");
    const long none = CountSystemCalls(argv, folder, folder / "script-0.txt");
    fs::remove(folder / "cave" / "inv.vex");
    const long all = CountSystemCalls(argv, folder, folder / "script-n.txt");
    if (none < 0 || all < 0) {
      state.SkipWithError("the traced run failed");
      return;
    }
    perCommand = double(all - none) / double(moves);
    state.counters["start_up_and_quit_calls"] = double(none);
  }
  state.counters["calls_per_command"] = perCommand;
}

void BM_PeerGameSystemCallsLorvex(benchmark::State& state) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!SetUpPeerFolder(state, copy)) return;
  CountPeerGameCalls(state, {PlayerBinary().string()}, copy.path(), "cave\n\n");
}
BENCHMARK(BM_PeerGameSystemCallsLorvex)->Arg(1200)->Iterations(1);

void BM_PeerGameSystemCallsFrotz(benchmark::State& state) {
  lorvex::testing::TemporaryFolder copy("lorvex-peer");
  if (!fs::exists(kFrotz) || !SetUpPeerFolder(state, copy)) {
    state.SkipWithError("dfrotz or the peer game is missing");
    return;
  }
  CountPeerGameCalls(state, FrotzCommand(), copy.path(), "");
}
BENCHMARK(BM_PeerGameSystemCallsFrotz)->Arg(1200)->Iterations(1);

}  // namespace
