// Fault injection over a whole walkthrough of the bundled game: the walkthrough is played once
// to count its file-system calls, then once more for every call with that call failing, for
// each of several host errors. Every such run must end (no crash, no hang, no sanitizer report)
// and leave the inventory and every saved game whole on disk, and nothing may be written
// anywhere but in the game's own places.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/numbers.h"
#include "test_support.h"
#include "tests/lighthouse_walkthrough.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kKnownItems = {"lantern", "can",    "key",   "$lit", "$echo",
                                           "$oil",    "$oiled", "$read", "$ship"};

constexpr const char* kWinText = "You have won the game.";
constexpr unsigned kRunSeconds = 10;

const std::pair<HostError, const char*> kErrors[] = {{HostError::NotFound, "NotFound"},
                                                     {HostError::AccessDenied, "AccessDenied"},
                                                     {HostError::DiskFull, "DiskFull"},
                                                     {HostError::IoError, "IoError"}};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// name (upper-cased) -> content, for every file directly in a folder.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file())
      files[Upper(entry.path().filename().string())] = ReadFile(entry.path()).value_or("");
  }
  return files;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Complete CR LF lines of known item names, or a description of what is wrong.
std::string InventoryProblem(const std::string& bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) return "a partial last line";
    const std::string item = bytes.substr(start, end - start);
    if (!kKnownItems.count(item)) return "an unknown line \"" + item + "\"";
    start = end + 2;
  }
  return "";
}

// The game folder as a player finds it before the walkthrough: the bundled game and one save.
void MakeGameFolder(const fs::path& destination) {
  fs::create_directories(destination);
  fs::copy(fs::path(LORVEX_SOURCE_DIR) / "games" / "lighthouse", destination,
           fs::copy_options::recursive);
  fs::create_directories(destination / "SAVES");
  WriteFile(destination / "SAVES" / "ONE.inv", kSavesBefore.at("ONE.INV"));
  WriteFile(destination / "SAVES" / "ONE.sav", kSavesBefore.at("ONE.SAV"));
}

// One play of the walkthrough in the current directory. Records, as each line is typed, the
// file-system calls made so far and the inventory file, and what each SAVE command is about to
// write (the inventory as it stands, the score and the room), so that a save file can be told
// whole or not afterwards.
struct Walkthrough {
  TestConsole console;
  std::vector<long> callsAtLine;
  std::vector<std::optional<std::string>> inventoryAtLine;
  std::map<std::string, std::set<std::string>> intendedSaves;
  std::map<std::string, std::set<std::pair<std::string, std::string>>> intendedPairs;
  bool ended = false;

  Walkthrough(long failAtCall, HostError error) {
    console.files.faults.failAtCall = failAtCall;
    console.files.faults.injectedError = error;
    console.TypeLines({});
    console.lines.assign(kWalkthrough.begin(), kWalkthrough.end());
    auto next = console.host.readLine;
    console.host.readLine = [this, next]() {
      std::optional<std::string> line = next();
      callsAtLine.push_back(console.files.faults.callCount);
      inventoryAtLine.push_back(ReadFile("lighthouse/inv.vex"));
      if (line && Upper(line->substr(0, 5)) == "SAVE ") {
        const std::string name = Upper(line->substr(5, 8));
        const std::string inventory = ReadFile("lighthouse/inv.vex").value_or("");
        const std::string saved =
            NumberToText(console.state.score) + "\r\n" + console.state.currentRoomId + "\r\n";
        intendedSaves[name + ".INV"].insert(inventory);
        intendedSaves[name + ".SAV"].insert(saved);
        intendedPairs[name].insert({inventory, saved});
      }
      return line;
    };
  }

  void Play() { ended = console.RunProgramToEnd(); }
};

std::set<std::string> Items(const std::optional<std::string>& file) {
  std::set<std::string> items;
  for (size_t start = 0, end; file && (end = file->find("\r\n", start)) != std::string::npos;
       start = end + 2)
    items.insert(file->substr(start, end - start));
  return items;
}

std::string Shown(const std::optional<std::string>& file) {
  return file ? "\"" + *file + "\"" : "missing";
}

// What the clean run saw: the calls made and the inventory file as each line was typed, with
// the inventory at the end as one more entry.
struct CleanRun {
  std::vector<long> callsAtLine;
  std::vector<std::optional<std::string>> inventoryAtLine;
  long totalCalls = 0;

  // The typed line for which a call is made.
  size_t LineOfCall(long call) const {
    size_t line = 0;
    while (line + 1 < callsAtLine.size() && callsAtLine[line + 1] < call) ++line;
    return line;
  }
};

// What a run whose call `failedCall` failed left behind that it must not have: every problem
// found, one per line.
std::string DiskProblems(const Walkthrough& run, const CleanRun& clean, long failedCall,
                         const fs::path& pristine) {
  std::string problems;
  auto problem = [&](const std::string& text) { problems += text + "\n"; };
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "lighthouse") problem("written outside the game: " + name);
  }
  // The game's own files are read, never written; nothing new appears beside them.
  for (const std::string folder : {"", "rooms"}) {
    auto was = FilesIn(pristine / folder), is = FilesIn(fs::path("lighthouse") / folder);
    is.erase("INV.VEX");
    if (was != is) problem("the game files in \"" + folder + "\" changed");
  }
  // The line whose call failed may leave the inventory as it was before that line, as it was
  // after it, or between the two, and may add an item again that a failed item test took for
  // not carried; but no item goes that the line does not take away.
  const auto inventory = ReadFile("lighthouse/inv.vex");
  const size_t line = clean.LineOfCall(failedCall);
  const auto& left =
      line + 1 < run.inventoryAtLine.size() ? run.inventoryAtLine[line + 1] : inventory;
  const auto& before = clean.inventoryAtLine[line];
  const auto& after = clean.inventoryAtLine[line + 1];
  const auto was = Items(before), will = Items(after), is = Items(left);
  bool kept = left.has_value() || !before.has_value();
  for (const std::string& item : was) kept = kept && (is.count(item) || !will.count(item));
  for (const std::string& item : is) kept = kept && (was.count(item) || will.count(item));
  if (!kept) {
    problem("the inventory after the failing line is " + Shown(left) + ", from " + Shown(before) +
            " where the line leaves " + Shown(after));
  }
  if (!inventory) {
    if (failedCall > clean.callsAtLine[1]) problem("the inventory file is missing");
  } else if (std::string what = InventoryProblem(*inventory); !what.empty()) {
    problem("the inventory file has " + what);
  }
  const auto saves = FilesIn("lighthouse/SAVES");
  for (const auto& [name, content] : saves) {
    if (name == ".KEEP" || EndsWith(name, ".TMP") || EndsWith(name, ".CMT")) continue;
    std::set<std::string> whole;
    if (auto it = kSavesBefore.find(name); it != kSavesBefore.end()) whole.insert(it->second);
    if (auto it = run.intendedSaves.find(name); it != run.intendedSaves.end())
      whole.insert(it->second.begin(), it->second.end());
    if (!whole.count(content)) problem("the saved file " + name + " is not whole: " + content);
  }
  // Each name holds the two files of one save, once a save cut short after its commit record is
  // finished as the next load or game start does: its temporaries take the place of the pair.
  for (const auto& [file, content] : saves) {
    if (!EndsWith(file, ".SAV") && !EndsWith(file, ".INV")) continue;
    const std::string name = file.substr(0, file.size() - 4);
    if (EndsWith(file, ".INV") && saves.count(name + ".SAV")) continue;  // seen from the .SAV
    auto effective = [&](const std::string& extension) -> std::string {
      if (saves.count(name + ".CMT") && saves.count(name + extension + ".TMP"))
        return saves.at(name + extension + ".TMP");
      return saves.count(name + extension) ? saves.at(name + extension) : "<missing>";
    };
    const std::pair<std::string, std::string> pair{effective(".INV"), effective(".SAV")};
    std::set<std::pair<std::string, std::string>> whole;
    if (name == "ONE") whole.insert({kSavesBefore.at("ONE.INV"), kSavesBefore.at("ONE.SAV")});
    if (auto it = run.intendedPairs.find(name); it != run.intendedPairs.end())
      whole.insert(it->second.begin(), it->second.end());
    if (!whole.count(pair))
      problem("the save " + name + " is torn: " + pair.first + " with " + pair.second);
  }
  return problems;
}

// The part of a transcript that follows the prompt line of walkthrough line `line`.
std::string AfterCommand(const std::string& transcript, size_t line) {
  const std::string echo = "> " + kWalkthrough[line] + "\n";
  const long repeats =
      std::count(kWalkthrough.begin() + 4, kWalkthrough.begin() + long(line), kWalkthrough[line]);
  size_t at = std::string::npos;
  for (long seen = 0; seen <= repeats; ++seen) {
    at = transcript.find(echo, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  return transcript.substr(at + echo.size());
}

struct FaultyRun {
  long call;
  HostError error;
  const char* errorName;
};

// What the player sees when a call made for one typed line fails. `each` must hold for every
// failing call of that line; `some`, when given, for at least one of them.
struct ExpectedSight {
  size_t line;  // in the walkthrough
  const char* what;
  std::function<bool(const std::string& after, const std::string& whole)> each;
  std::function<bool(const std::string& after, const FaultyRun& run)> some;
};

// The first typed line with this text.
size_t LineOf(const std::string& typed) {
  return size_t(std::find(kWalkthrough.begin(), kWalkthrough.end(), typed) - kWalkthrough.begin());
}

const std::vector<ExpectedSight>& ExpectedSights() {
  static const std::vector<ExpectedSight> sights = {
      {LineOf("east"), "a failing room file under the reader trap ends the program after a key",
       [](const std::string&, const std::string&) { return true; },
       [](const std::string& after, const FaultyRun& run) {
         return run.error == HostError::NotFound &&
                after == "hall.RM file corrupted or not found.\nPress any key to exit...\n";
       }},
      {LineOf("inv"),
       "a failing inventory read under the inventory trap lists nothing and play goes on",
       [](const std::string& after, const std::string& whole) {
         return (StartsWith(after, "You are carrying: lantern.\n") ||
                 StartsWith(after, "You are carrying: .\n")) &&
                Contains(whole, kWinText);
       },
       [](const std::string& after, const FaultyRun&) {
         return StartsWith(after, "You are carrying: .\n");
       }},
      {LineOf("save two"), "a failing save is reported and play goes on",
       [](const std::string& after, const std::string& whole) {
         return StartsWith(after, "Savegame could not be written.\n\n") &&
                Contains(whole, kWinText);
       },
       nullptr},
      {LineOf("load nothere"), "a failing load of a missing save goes back to the prompt",
       [](const std::string& after, const std::string& whole) {
         return StartsWith(after, "Savegame not found or corrupt.\n\nKeeper> load one\n") &&
                Contains(whole, kWinText);
       },
       nullptr},
      {LineOf("load one"),
       "a failing load goes back to the prompt until the saved room is open, and then ends "
       "under the reader trap",
       [](const std::string& after, const std::string&) {
         // Once the saved room's file is open its reads arm the reader trap, before the
         // status line is drawn.
         const std::string readerEnd =
             "shore.RM file corrupted or not found.\nPress any key to exit...\n";
         return StartsWith(after, "Savegame not found or corrupt.\n\nKeeper> east\n") ||
                after == readerEnd ||
                (StartsWith(after, "[Rocky Shore") &&
                 (!Contains(after, "file corrupted") || EndsWith(after, "\n" + readerEnd)));
       },
       [](const std::string& after, const FaultyRun&) {
         return StartsWith(after, "Savegame not found or corrupt.\n");
       }},
  };
  return sights;
}

// The child of one faulty run: a fresh copy of the game, the walkthrough with one failing call,
// and the checks of what it left on disk, reported in the file "report" of its folder. It
// never returns into the test; a hang ends it by the alarm.
[[noreturn]] void RunFaultyChild(long call, HostError error, const CleanRun& clean,
                                 const fs::path& pristine) {
  alarm(kRunSeconds);
  std::string problems;
  std::string transcript;
  try {
    const std::string folder = "runs/" + std::to_string(getpid());
    fs::create_directories(folder);
    fs::copy(pristine, folder + "/lighthouse", fs::copy_options::recursive);
    fs::current_path(folder);
    Walkthrough run(call, error);
    try {
      run.Play();
      if (!run.ended) problems += "the program returned without ending\n";
    } catch (...) {
      problems += "an unexpected exception left the program\n";
    }
    problems += DiskProblems(run, clean, call, pristine);
    transcript = run.console.transcript;
    std::ofstream out("report", std::ios::binary);
    out << (problems.empty() ? "ok" : "problems") << "\n" << problems << transcript;
  } catch (...) {
    _exit(4);  // the test's own set-up failed
  }
  _exit(problems.empty() ? 0 : 3);
}

TEST(FaultInjection, EveryFailingCallOfAWalkthroughEndsCleanlyAndKeepsTheFilesWhole) {
  ScratchFolder scratch;
  MakeGameFolder("pristine");
  for (const auto& sight : ExpectedSights())
    ASSERT_LT(sight.line + 1, kWalkthrough.size()) << sight.what;

  // The clean run: counts the calls and marks which calls each typed line makes.
  CleanRun clean;
  {
    fs::create_directories("clean");
    fs::copy("pristine", "clean/lighthouse", fs::copy_options::recursive);
    fs::current_path("clean");
    Walkthrough run(0, HostError::IoError);
    run.Play();
    fs::current_path(scratch.path());
    const std::string& transcript = run.console.transcript;
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(Contains(transcript, kWinText)) << transcript;
    ASSERT_EQ(run.callsAtLine.size(), kWalkthrough.size()) << transcript;
    ASSERT_EQ(ReadFile("clean/lighthouse/SAVES/ONE.inv"), "lantern\r\ncan\r\n$lit\r\n");
    ASSERT_EQ(ReadFile("clean/lighthouse/SAVES/TWO.inv"),
              "lantern\r\ncan\r\n$lit\r\n$echo\r\nkey\r\n$oil\r\n");
    for (const auto& sight : ExpectedSights())
      ASSERT_FALSE(AfterCommand(transcript, sight.line).empty()) << sight.line;
    clean.callsAtLine = run.callsAtLine;
    clean.inventoryAtLine = run.inventoryAtLine;
    clean.inventoryAtLine.push_back(ReadFile("clean/lighthouse/inv.vex"));
    clean.totalCalls = run.console.files.faults.callCount;
  }
  ASSERT_GT(clean.totalCalls, 0);
  const long totalCalls = clean.totalCalls;
  auto lineOfCall = [&](long call) { return clean.LineOfCall(call); };

  fs::create_directories("runs");
  const long parallel = std::clamp(long(sysconf(_SC_NPROCESSORS_ONLN)), 2L, 16L);
  std::map<pid_t, FaultyRun> running;
  std::map<size_t, bool> someSeen;
  long checked = 0;
  long failedRuns = 0;
  constexpr long kRunsShownInFull = 10;  // later failing runs are only counted
  auto fail = [&](const std::string& what, const std::string& report) {
    if (++failedRuns <= kRunsShownInFull) ADD_FAILURE() << what << "\n" << report;
  };

  auto finish = [&](pid_t pid, int status) {
    FaultyRun run = running.at(pid);
    running.erase(pid);
    const std::string folder = "runs/" + std::to_string(pid);
    const std::string report = ReadFile(folder + "/report").value_or("");
    const std::string where = std::string(run.errorName) + " at call " + std::to_string(run.call) +
                              " (typed line " + std::to_string(lineOfCall(run.call)) + ")";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      fail(where + ": hung for " + std::to_string(kRunSeconds) + " s", report);
    } else if (WIFSIGNALED(status)) {
      fail(where + ": crashed with signal " + std::to_string(WTERMSIG(status)), report);
    } else if (WEXITSTATUS(status) == 3) {
      fail(where + ": left the files damaged", report);
    } else if (WEXITSTATUS(status) != 0) {
      fail(where + ": exit status " + std::to_string(WEXITSTATUS(status)) +
               " (4: the run could not be set up; otherwise see the sanitizer report above)",
           report);
    } else {
      const std::string transcript = report.substr(std::min(report.size(), report.find('\n') + 1));
      const bool firstCall = run.call == 1;
      if (firstCall) {
        if (!Contains(transcript, "Game not found\nPress any key to exit...\n") ||
            Contains(transcript, "["))
          fail(where + ": a failing header open under the game-not-found trap", transcript);
      }
      const size_t line = lineOfCall(run.call);
      for (const auto& sight : ExpectedSights()) {
        if (sight.line != line) continue;
        const std::string after = AfterCommand(transcript, line);
        if (!sight.each(after, transcript)) fail(where + ": " + sight.what, transcript);
        if (sight.some && sight.some(after, run)) someSeen[line] = true;
      }
    }
    ++checked;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  };

  for (const auto& [error, errorName] : kErrors) {
    for (long call = 1; call <= totalCalls; ++call) {
      while (long(running.size()) >= parallel) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        ASSERT_GT(pid, 0);
        finish(pid, status);
      }
      std::fflush(nullptr);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) RunFaultyChild(call, error, clean, scratch.path() / "pristine");
      running.emplace(pid, FaultyRun{call, error, errorName});
    }
  }
  while (!running.empty()) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    ASSERT_GT(pid, 0);
    finish(pid, status);
  }

  for (const auto& sight : ExpectedSights()) {
    if (!sight.some) continue;
    EXPECT_TRUE(someSeen[sight.line]) << "never seen: " << sight.what;
  }
  EXPECT_EQ(checked, totalCalls * long(std::size(kErrors)));
  EXPECT_EQ(failedRuns, 0) << "faulty runs that failed a check (the first " << kRunsShownInFull
                           << " are shown above)";
  std::printf(
      "[ fault injection ] %ld file-system calls in the walkthrough, %ld faulty runs "
      "checked (%zu errors)\n",
      totalCalls, checked, std::size(kErrors));
}

}  // namespace
}  // namespace lorvex::testing
