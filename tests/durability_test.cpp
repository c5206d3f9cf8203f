// Durability of the files the program keeps while it runs: the real binary plays a long script
// on a pipe and is killed with SIGKILL at random moments, chosen by how much of its output has
// arrived. Whatever the moment, the inventory file and both files of a saved game must be whole:
// one of the contents the script can produce, never missing, never cut short, never a copy in
// progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKilledRuns = 60;
constexpr auto kRunTimeLimit = std::chrono::seconds(30);

// When to kill: this long after the start, by a clock of the test's own. The output is no clock:
// the program holds it back while more input is at hand and writes it in batches.
struct KillPoint {
  std::chrono::nanoseconds after{0};  // 0: never
};

struct ChildRun {
  std::string output;
  std::chrono::nanoseconds duration{0};
  std::chrono::nanoseconds firstPrompt{0};  // when the first command prompt had arrived
  std::chrono::nanoseconds lastOutput{0};   // when the last output arrived
  bool killed = false;                      // we killed it at the chosen moment
  bool timedOut = false;                    // it neither ended nor reached the kill point in time
  int exitStatus = -1;                      // when it ended by itself
};

// A pipe's pair of descriptors, closed on destruction.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Starts the binary in `folder` with `input` on its standard input (a pipe) and reads its output
// (standard output and error) until it ends, or kills it with SIGKILL at the kill point. Input is
// fed as the program takes it, so a script longer than the pipe's buffer does not block either
// side.
ChildRun RunBinary(const fs::path& folder, const std::string& input, KillPoint killPoint = {}) {
  ChildRun run;
  Pipe in, out;
  if (in.read < 0 || out.read < 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(in.read, 0);
    dup2(out.write, 1);
    dup2(out.write, 2);
    execl(LORVEX_BINARY, LORVEX_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return run;
  }
  in.CloseRead();
  out.CloseWrite();
  fcntl(in.write, F_SETFL, O_NONBLOCK);

  size_t written = 0;
  const auto start = Clock::now();
  const auto deadline = start + kRunTimeLimit;
  while (out.read >= 0) {
    if (Clock::now() > deadline) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (killPoint.after.count() > 0) {
      const auto killAt = start + killPoint.after;
      // A busy wait for the last stretch: the moment is finer than a sleep's wake-up.
      if (killAt - Clock::now() < std::chrono::microseconds(200)) {
        while (Clock::now() < killAt) {
        }
        kill(pid, SIGKILL);
        run.killed = true;
        break;
      }
    }
    pollfd fds[2] = {{out.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    const nfds_t count = in.write >= 0 ? 2 : 1;
    std::chrono::nanoseconds wait = std::chrono::milliseconds(100);
    if (killPoint.after.count() > 0) {
      wait =
          std::min(wait, start + killPoint.after - std::chrono::microseconds(200) - Clock::now());
    }
    const timespec timeout = {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
    if (ppoll(fds, count, &timeout, nullptr) < 0 && errno != EINTR) break;
    if (in.write >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // All typed, or the program stopped reading: the end of input ends the program.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) in.CloseWrite();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[4096];
      const ssize_t n = ::read(out.read, chunk, sizeof chunk);
      if (n <= 0) {
        out.CloseRead();
        break;
      }
      run.output.append(chunk, size_t(n));
      run.lastOutput = Clock::now() - start;
      if (run.firstPrompt.count() == 0 && run.output.find("> ") != std::string::npos) {
        run.firstPrompt = Clock::now() - start;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.duration = Clock::now() - start;
  if (!run.killed && !run.timedOut && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  // A program that ended on its own just before the kill counts as not killed.
  if (run.killed && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
    run.killed = false;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

// Writing to a pipe whose reader was killed must be an error here, not the end of the test.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { previous_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

// Each line ended by CR LF: game files, and the inventory and a saved inventory, one item a line.
std::string CrLfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The inventory as the game's actions change it: ITEM adds an item not carried at the end,
// RMITEM takes every copy of a carried one.
struct InventoryModel {
  std::vector<std::string> items;
  void Take(const std::string& item) {
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
  }
  void Drop(const std::string& item) { std::erase(items, item); }
  std::string Text() const { return CrLfText(items); }
};

std::string Script(const std::vector<std::string>& commands) {
  std::string script = "g\n\n";  // the game prompt, then the summary's key wait
  for (const auto& command : commands) script += command + "\n";
  return script;
}

// Actions that give and take one item each: "@TAKE <ITEM>" and "@DROP <ITEM>".
std::vector<std::string> TakeAndDropActions(const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  for (const auto& item : items) {
    std::string upper = item;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    lines.insert(lines.end(), {"@TAKE " + upper, "ITEM " + item, "Taken.", "Already carried.",
                               "END", "@DROP " + upper, "RMITEM " + item, "Dropped.", "END"});
  }
  return lines;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  WriteFile(path, CrLfText(lines));
}

// The kill points: a moment between the first command prompt and the last output of a whole
// run, drawn from a seeded generator so that a failure can be repeated.
class KillPoints {
 public:
  KillPoints(const ChildRun& whole, unsigned seed)
      : first_(whole.firstPrompt), last_(whole.lastOutput), random_(seed) {}
  bool Usable() const { return first_.count() > 0 && first_ < last_; }
  KillPoint Next() {
    KillPoint point;
    point.after = std::chrono::nanoseconds(
        std::uniform_int_distribution<int64_t>(first_.count(), last_.count())(random_));
    return point;
  }
  // A run that ended by itself before its moment shows the machine runs the script quicker now
  // than when it was timed: later moments are drawn from that run, so they fall inside a run.
  void FollowQuickerRun(const ChildRun& run) {
    if (!run.killed && run.exitStatus == 0 && run.lastOutput > first_ && run.lastOutput < last_) {
      last_ = run.lastOutput;
    }
  }

 private:
  std::chrono::nanoseconds first_;
  std::chrono::nanoseconds last_;
  std::mt19937 random_;
};

// A file's content for a failure message, its line ends made visible.
std::string Describe(const std::optional<std::string>& content) {
  if (!content) return "<missing>";
  std::string shown;
  for (char c : *content) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n " : std::string(1, c);
  return shown;
}

// The quickest of a few whole runs of the script, `whole` among them: the moments to kill at are
// drawn from it, since the first run of a script is often the slowest (caches still cold) and a
// moment past a run's end kills nothing.
ChildRun QuickestRun(const fs::path& folder, const std::string& script, const ChildRun& whole) {
  ChildRun quickest = whole;
  for (int calibration = 0; calibration < 4; ++calibration) {
    ChildRun again = RunBinary(folder, script);
    if (again.exitStatus == 0 && again.lastOutput < quickest.lastOutput) quickest = again;
  }
  return quickest;
}

// Runs the script again and again, each time killed at a moment drawn from its whole run, and
// checks what is left on disk after each kill. Nearly every run must really have been cut short,
// or nothing was tested: a run that ended before its moment (the machine ran it faster than the
// quickest whole run) is made up for by another, up to twice as many runs in all.
template <typename Check>
void KillAtRandomMoments(const fs::path& folder, const ChildRun& whole, const std::string& script,
                         unsigned seed, Check checkAfterKill, int runs = kKilledRuns) {
  KillPoints killPoints(QuickestRun(folder, script, whole), seed);
  ASSERT_TRUE(killPoints.Usable()) << whole.output;
  int killed = 0;
  const int wanted = runs * 3 / 4;
  for (int run = 0;
       run < 2 * runs && (run < runs || killed < wanted) && !::testing::Test::HasFatalFailure();
       ++run) {
    const KillPoint killPoint = killPoints.Next();
    SCOPED_TRACE("run " + std::to_string(run) + ", killed " +
                 std::to_string(killPoint.after.count() / 1000) + " us after the start");
    const ChildRun result = RunBinary(folder, script, killPoint);
    ASSERT_FALSE(result.timedOut) << result.output;
    if (result.killed) ++killed;
    killPoints.FollowQuickerRun(result);
    checkAfterKill();
  }
  EXPECT_GE(killed, wanted);
}

TEST(Durability, InventoryIsWholeAfterAKillAtAnyMoment) {
  ScratchFolder scratch;
  IgnoreSigpipe ignoreSigpipe;
  const std::vector<std::string> items = {"lamp", "rope", "coin", "key"};
  WriteLines("g/int.vex", {"[LORVEX]", "Durability", "hall", "You", "100"});
  std::vector<std::string> hall = {"[LORVEX ROOM]", "Hall", "&DESC",
                                   "A bare hall.",  "%H",   "[ACTION]"};
  const auto actions = TakeAndDropActions(items);
  hall.insert(hall.end(), actions.begin(), actions.end());
  WriteLines("g/rooms/hall.rm", hall);
  WriteLines("g/act.vex", {"@NOTHING", "END"});

  // Three items first, so that every removal copies several lines; then a cycle that moves two
  // items to and from the end of the list.
  std::vector<std::string> commands = {"take lamp", "take rope", "take coin"};
  for (int i = 0; i < 40; ++i) {
    for (const char* command : {"take key", "drop lamp", "take lamp", "drop key"})
      commands.push_back(command);
  }
  InventoryModel model;
  std::set<std::string> reachable = {model.Text()};
  for (const auto& command : commands) {
    const std::string item = command.substr(5);
    command.starts_with("take") ? model.Take(item) : model.Drop(item);
    reachable.insert(model.Text());
  }
  const std::string script = Script(commands);

  const ChildRun whole = RunBinary(scratch.path(), script);
  ASSERT_EQ(whole.exitStatus, 0) << whole.output;
  ASSERT_EQ(ReadFile("g/inv.vex"), model.Text()) << whole.output;
  ASSERT_FALSE(fs::exists("tmpinv"));
  ASSERT_FALSE(fs::exists("g/tmpinv"));

  KillAtRandomMoments(scratch.path(), whole, script, 20180708, [&] {
    // Each run starts a new game, which empties the inventory; a scratch file left by the run
    // before must not reach it.
    const auto inventory = ReadFile("g/inv.vex");
    ASSERT_TRUE(inventory && reachable.count(*inventory)) << Describe(inventory);
  });
}

// The score and the room as a saved state file holds them.
std::string SavedState(int score, const std::string& room) {
  return (score >= 0 ? " " : "") + std::to_string(score) + "\r\n" + room + "\r\n";
}

// A two-room game for saving over one name: GO moves between the rooms, UP scores a point, and
// TAKE and DROP handle the given items.
void WriteSavingGame(const std::vector<std::string>& items) {
  WriteLines("g/int.vex", {"[LORVEX]", "Durability", "hall", "You", "1000"});
  WriteLines("g/rooms/hall.rm", {"[LORVEX ROOM]", "Hall", "&DESC", "A bare hall.", "%H", "[ACTION]",
                                 "@GO", "GOTO cellar", "END"});
  WriteLines("g/rooms/cellar.rm", {"[LORVEX ROOM]", "Cellar", "&DESC", "A damp cellar.", "%H",
                                   "[ACTION]", "@GO", "GOTO hall", "END"});
  auto global = TakeAndDropActions(items);
  global.insert(global.end(), {"@UP", "SCORE 1", "SAY Up.", "END"});
  WriteLines("g/act.vex", global);
  fs::create_directories("g/SAVES");
}

// What the saves of a command script in that game hold: every pair a "save slot" writes (the
// inventory file and the state file), and the last one.
struct SavesOfScript {
  std::set<std::pair<std::string, std::string>> pairs;
  std::string lastInventory, lastState;
};

SavesOfScript PlaySaves(const std::vector<std::string>& commands) {
  SavesOfScript saves;
  InventoryModel model;
  int score = 0;
  std::string room = "hall";
  for (const auto& command : commands) {
    if (command == "up") {
      ++score;
    } else if (command == "go") {
      room = room == "hall" ? "cellar" : "hall";
    } else if (command == "save slot") {
      saves.lastInventory = model.Text();
      saves.lastState = SavedState(score, room);
      saves.pairs.insert({saves.lastInventory, saves.lastState});
    } else {
      const std::string item = command.substr(5);
      command.starts_with("take") ? model.Take(item) : model.Drop(item);
    }
  }
  return saves;
}

TEST(Durability, SavedGameIsWholeAndLoadsAfterAKillAtAnyMoment) {
  ScratchFolder scratch;
  IgnoreSigpipe ignoreSigpipe;
  WriteSavingGame({"lamp", "rope", "key"});

  // Saves over one name while the inventory, the score and the room change between them.
  std::vector<std::string> commands = {"take lamp", "take rope"};
  for (int i = 0; i < 8; ++i) {
    for (const char* command : {"take key", "up", "save slot", "go", "drop lamp", "up", "save slot",
                                "take lamp", "go", "drop key", "save slot"})
      commands.push_back(command);
  }
  const SavesOfScript saves = PlaySaves(commands);
  std::set<std::string> savedInventories, savedStates;
  for (const auto& [inventory, state] : saves.pairs) {
    savedInventories.insert(inventory);
    savedStates.insert(state);
  }
  const std::string script = Script(commands);

  const ChildRun whole = RunBinary(scratch.path(), script);
  ASSERT_EQ(whole.exitStatus, 0) << whole.output;
  ASSERT_EQ(ReadFile("g/SAVES/SLOT.sav"), saves.lastState) << whole.output;
  ASSERT_EQ(ReadFile("g/SAVES/SLOT.inv"), saves.lastInventory) << whole.output;

  KillAtRandomMoments(scratch.path(), whole, script, 19960229, [&] {
    // Each file whole: one of the saves the script makes, never a part of one.
    for (const auto& [file, whole] :
         {std::pair{"g/SAVES/SLOT.sav", &savedStates}, {"g/SAVES/SLOT.inv", &savedInventories}}) {
      const auto content = ReadFile(file);
      ASSERT_TRUE(content && whole->count(*content)) << file << ": " << Describe(content);
    }

    // And a fresh run loads them (finishing first a save cut short between its renames): the
    // saved items become the inventory, and the saved room is entered with the saved score in
    // its status line.
    const ChildRun load = RunBinary(scratch.path(), Script({"load slot", "quit"}));
    const auto state = ReadFile("g/SAVES/SLOT.sav");
    const auto inventory = ReadFile("g/SAVES/SLOT.inv");
    ASSERT_TRUE(state && inventory);
    ASSERT_EQ(load.exitStatus, 0) << load.output;
    const size_t loadEcho = load.output.find("load slot");
    const std::string afterLoad = load.output.substr(loadEcho == std::string::npos ? 0 : loadEcho);
    EXPECT_EQ(afterLoad.find("Savegame not found or corrupt."), std::string::npos) << afterLoad;
    const size_t firstLineEnd = state->find("\r\n");
    const std::string savedRoom = state->substr(firstLineEnd + 2, state->size() - firstLineEnd - 4);
    const std::string title = savedRoom == "hall" ? "Hall" : "Cellar";
    const std::string scoreShown = "|" + state->substr(0, firstLineEnd) + "/1000";
    EXPECT_NE(afterLoad.find(title), std::string::npos) << afterLoad;
    EXPECT_NE(afterLoad.find(scoreShown), std::string::npos) << afterLoad;
    EXPECT_EQ(ReadFile("g/inv.vex"), inventory);
  });
}

// The two files of a save are one unit: whatever instant a kill hits, the name holds the pair of
// one save, never the inventory of one save with the state of another. The next start of the
// game finishes a save that was cut short between its renames.
TEST(Durability, SavePairIsOneUnitAfterAThousandKills) {
  ScratchFolder scratch;
  IgnoreSigpipe ignoreSigpipe;
  WriteSavingGame({"lamp", "key"});

  // Saves that differ in both files, one after the other over one name.
  std::vector<std::string> commands;
  for (int i = 0; i < 6; ++i) {
    for (const char* command : {"take key", "up", "save slot", "drop key", "take lamp", "go",
                                "save slot", "drop lamp", "up", "go", "save slot"})
      commands.push_back(command);
  }
  const std::set<std::pair<std::string, std::string>> savedPairs = PlaySaves(commands).pairs;
  const std::string script = Script(commands);
  const ChildRun whole = RunBinary(scratch.path(), script);
  ASSERT_EQ(whole.exitStatus, 0) << whole.output;

  const ChildRun quickest = QuickestRun(scratch.path(), script, whole);
  // The kills run in several copies of the game at once, each with kill points of its own.
  constexpr int kKills = 1000;
  constexpr int kWorkers = 8;
  // A few runs end on their own before their kill point; the kills of a worker short of its
  // share are made up for by more runs, up to three times as many.
  constexpr int kRunsPerWorker = 130;
  constexpr int kKillsPerWorker = kKills / kWorkers;
  std::atomic<int> torn = 0, killed = 0;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    const fs::path folder = scratch.path() / ("w" + std::to_string(worker));
    fs::create_directories(folder);
    fs::copy("g", folder / "g", fs::copy_options::recursive);
    workers.emplace_back([&, folder, worker] {
      // Each worker times the script again beside the others: the runs that follow are as
      // quick as the busy machine lets them be, so a kill point from a quieter moment would miss.
      KillPoints killPoints(QuickestRun(folder, script, quickest), 20261223 + unsigned(worker));
      int workerKills = 0;
      for (int run = 0;
           run < 3 * kRunsPerWorker && (run < kRunsPerWorker || workerKills < kKillsPerWorker);
           ++run) {
        const KillPoint killPoint = killPoints.Next();
        const ChildRun result = RunBinary(folder, script, killPoint);
        EXPECT_FALSE(result.timedOut) << result.output;
        if (result.killed) {
          ++killed;
          ++workerKills;
        }
        killPoints.FollowQuickerRun(result);
        const ChildRun start = RunBinary(folder, Script({"quit"}));
        EXPECT_EQ(start.exitStatus, 0) << start.output;
        const auto inventory = ReadFile(folder / "g/SAVES/SLOT.inv");
        const auto state = ReadFile(folder / "g/SAVES/SLOT.sav");
        if (!inventory || !state || !savedPairs.count({*inventory, *state})) {
          ++torn;
          ADD_FAILURE() << "a torn pair: " << Describe(inventory) << " with " << Describe(state);
        }
        for (const char* left : {"SLOT.cmt", "SLOT.inv.tmp", "SLOT.sav.tmp"})
          EXPECT_FALSE(fs::exists(folder / "g/SAVES" / left)) << left << " left after a start";
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_GE(killed, kKills);
  std::printf("[ durability ] %d torn save pairs in %d kills during saves\n", torn.load(),
              killed.load());
}

}  // namespace
}  // namespace lorvex::testing
