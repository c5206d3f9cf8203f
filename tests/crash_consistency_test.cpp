// Power cuts at every point of the walkthrough. The walkthrough (the game start, items taken and
// removed, saves, loads) is played once on the crash-recording file system; then, at every
// point between two of its changes, every state a power cut may leave there (or a fixed sample
// where the choices are many) is started again as the next player would, and checked after that
// start's recovery: each saved game is the pair it was before the command in progress or the
// pair that command leaves, never one file of each, so a save the player was told about loads
// whole; the inventory file is the one from before the command or after it; nothing outside the
// game folder ever changes. LORVEX_CRASH_FULL=1 widens the enumeration (a long run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "tests/crash_recording_file_system.h"
#include "tests/lighthouse_walkthrough.h"
#include "tests/memory_file_system.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGame = "lighthouse";

// The bundled game and the save that stands before the walkthrough, in memory, beside a folder
// outside the game with a file in it.
MemoryImage StartImage() {
  MemoryImage image;
  const fs::path source = fs::path(LORVEX_SOURCE_DIR) / "games" / kGame;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const std::string relative =
        std::string(kGame) + "/" + fs::relative(entry.path(), source).string();
    if (entry.is_directory()) {
      image.MakeFolder(relative);
    } else {
      image.Put(relative, ReadFile(entry.path()).value_or(""));
    }
  }
  image.MakeFolder(std::string(kGame) + "/SAVES");
  image.Put(std::string(kGame) + "/SAVES/ONE.inv", kSavesBefore.at("ONE.INV"));
  image.Put(std::string(kGame) + "/SAVES/ONE.sav", kSavesBefore.at("ONE.SAV"));
  image.Put("outside/canary", "canary\r\n");
  return image;
}

std::optional<std::string> FileOf(const MemoryImage& image, const std::string& path) {
  const auto inode = image.Find(path);
  if (!inode || image.inodes.at(*inode).isFolder) return std::nullopt;
  return image.inodes.at(*inode).data;
}

// What the checks compare: the inventory file and each name's pair.
struct Kept {
  std::optional<std::string> inventory;
  std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> pairs;
  bool operator==(const Kept&) const = default;
};

// The files of one game played: its folder, its save names and what is typed.
struct Play {
  std::string game;
  std::vector<std::string> saveNames;
  std::vector<std::string> typed;
};

Kept KeptIn(const Play& play, const MemoryImage& image) {
  Kept kept;
  const std::string& game = play.game;
  kept.inventory = FileOf(image, game + "/inv.vex");
  for (const std::string& name : play.saveNames) {
    kept.pairs[name] = {FileOf(image, game + "/SAVES/" + name + ".inv"),
                        FileOf(image, game + "/SAVES/" + name + ".sav")};
  }
  return kept;
}

std::string Shown(const std::optional<std::string>& file) {
  return file ? "\"" + *file + "\"" : "missing";
}

// The next player's start on a crash state: the recovery runs, and the player quits at once.
MemoryImage Recovered(const Play& play, const MemoryImage& crashed) {
  MemoryFileSystem files(crashed);
  TestConsole next;
  next.host.files = &files;
  next.TypeLines({play.game, "", "", "", "quit"});
  next.RunProgramToEnd();
  return files.image();
}

// Plays the game on the crash-recording file system, then checks every crash state of every
// point of the play. The transcript is given to the check of the play's end.
void CheckEveryPowerCut(const Play& play, const MemoryImage& start,
                        const std::function<void(const std::string&)>& checkTranscript) {
  const bool full = std::getenv("LORVEX_CRASH_FULL") != nullptr;
  const int fullBits = full ? 16 : 8;     // every choice up to 2^fullBits states at a point
  const long samples = full ? 4096 : 96;  // otherwise this many, drawn as a fixed sample
  CrashRecordingFileSystem files(start);

  // The walkthrough, with the changes made so far and what they keep at each typed line.
  std::vector<size_t> changesAtLine;
  std::vector<Kept> keptAtLine;
  {
    TestConsole console;
    console.host.files = &files;
    console.TypeLines({});
    console.lines.assign(play.typed.begin(), play.typed.end());
    auto next = console.host.readLine;
    console.host.readLine = [&]() {
      changesAtLine.push_back(files.changes().size());
      keptAtLine.push_back(KeptIn(play, files.live()));
      return next();
    };
    console.RunProgramToEnd();
    checkTranscript(console.transcript);
  }
  // Each typed line was read: the last one ends the program.
  ASSERT_EQ(changesAtLine.size(), play.typed.size());
  changesAtLine.push_back(files.changes().size());
  keptAtLine.push_back(KeptIn(play, files.live()));

  const auto outsideBefore = start.Files("outside");
  // The inventory file after each change as the run made it: a command may change it in several
  // whole steps (an action that gives one item and takes another), each a state it may be left in.
  std::vector<std::optional<std::string>> inventoryAfter;
  {
    MemoryImage live = start;
    inventoryAfter.push_back(FileOf(live, play.game + "/inv.vex"));
    for (const MemoryChange& change : files.changes()) {
      ApplyChange(live, change);
      inventoryAfter.push_back(FileOf(live, play.game + "/inv.vex"));
    }
  }
  long points = 0, states = 0, distinct = 0, broken = 0, sampled = 0;
  size_t mostPieces = 0;
  constexpr long kShownInFull = 10;
  std::set<size_t> seen;
  for (size_t point = 0; point <= files.changes().size(); ++point) {
    if (!files.IsPoint(point)) continue;
    // The typed line whose command was under way: its changes began before the point.
    size_t line = 0;
    while (line + 1 < play.typed.size() && changesAtLine[line + 1] < point) ++line;
    const Kept& before = keptAtLine[line];
    const Kept& after = keptAtLine[line + 1];
    const bool starting = line == 0;  // the game start empties the inventory
    std::set<std::optional<std::string>> wholeInventories;
    for (size_t at = changesAtLine[line]; at <= changesAtLine[line + 1]; ++at) {
      if (files.IsPoint(at)) wholeInventories.insert(inventoryAfter[at]);
    }
    ++points;
    const size_t pieces = files.Unsafe(point).size();
    mostPieces = std::max(mostPieces, pieces);
    if (pieces > size_t(fullBits)) ++sampled;
    states += files.ForEachCrashState(point, fullBits, samples, [&](const MemoryImage& crashed) {
      std::string problems;
      auto problem = [&](const std::string& text) { problems += "  " + text + "\n"; };
      // A state is checked once for each command it may be left by: what it must hold depends
      // on the command.
      const size_t key = std::hash<std::string>{}([&] {
        std::string all = std::to_string(line) + '\0';
        for (const auto& [path, bytes] : crashed.Files()) all += path + '\0' + bytes + '\0';
        return all;
      }());
      if (!seen.insert(key).second) return;
      ++distinct;
      const Kept left = KeptIn(play, crashed);
      if (!wholeInventories.count(left.inventory))
        problem("inv.vex is " + Shown(left.inventory) + ", neither " + Shown(before.inventory) +
                " nor " + Shown(after.inventory) + " nor a whole step between them");
      // The start empties an inventory the folder has, in one step: it is never gone meanwhile.
      if (starting && before.inventory && !left.inventory)
        problem("inv.vex is missing after the game's start began to empty it");
      const MemoryImage recovered = Recovered(play, crashed);
      const Kept loaded = KeptIn(play, recovered);
      for (const std::string& name : play.saveNames) {
        const auto& pair = loaded.pairs.at(name);
        if (pair != before.pairs.at(name) && pair != after.pairs.at(name))
          problem("the save " + name + " is " + Shown(pair.first) + " with " + Shown(pair.second) +
                  ", neither the pair before the command nor after it");
      }
      for (const MemoryImage* image : {&crashed, &recovered}) {
        const auto& root = image->inodes.at(MemoryImage::kRoot).entries;
        if (root.size() != 2 || image->Files("outside") != outsideBefore)
          problem("something outside the game folder changed");
      }
      if (!problems.empty() && ++broken <= kShownInFull) {
        ADD_FAILURE() << "a power cut after change " << point << " of " << files.changes().size()
                      << " (typed line " << line << ", \"" << play.typed[line] << "\"):\n"
                      << problems;
      }
    });
  }
  EXPECT_EQ(broken, 0) << "crash states that failed a check (the first " << kShownInFull
                       << " are shown above)";
  std::printf(
      "[ crash consistency ] %s: %ld points of %ld file-system calls, %ld crash states "
      "(%ld distinct) checked after the next start's recovery, at most %zu unsafe pieces at a "
      "point, %ld points sampled rather than enumerated: %ld broken\n",
      play.game.c_str(), points, files.calls(), states, distinct, mostPieces, sampled, broken);
}

TEST(CrashConsistency, EveryPowerCutOfTheWalkthroughLeavesWholeSavesAndInventory) {
  CheckEveryPowerCut(
      {kGame, {"ONE", "TWO"}, kWalkthrough}, StartImage(), [](const std::string& transcript) {
        EXPECT_NE(transcript.find("You have won the game."), std::string::npos) << transcript;
        EXPECT_NE(transcript.find("Game saved as TWO."), std::string::npos);
      });
}

// One name saved over and over, with an inventory of some blocks (so that a write reaches the
// disk in pieces), items taken away, and loads between the saves.
TEST(CrashConsistency, EveryPowerCutOfSavesOverOneNameLeavesAWholePair) {
  MemoryImage start;
  start.Put("g/int.vex", CrLfLines({"[LORVEX]", "Test", "hall", "You", "100"}));
  const std::string longName(200, 'x');  // 24 items of some 200 bytes: more than a block
  std::vector<std::string> room = {"[LORVEX ROOM]", "Hall", "&DESC", "Desc.", "%H",
                                   "[ACTION]",      "@MANY"};
  for (int i = 0; i < 24; ++i) {
    for (const std::string& line :
         {"ITEM item" + std::to_string(i) + longName, std::string("Taken."), std::string("Had.")})
      room.push_back(line);
  }
  for (const char* line : {"SCORE 5", "END", "@DROP"}) room.push_back(line);
  room.push_back("RMITEM item3" + longName);
  for (const char* line : {"Dropped.", "SCORE 1", "END"}) room.push_back(line);
  std::string roomText;
  for (const std::string& line : room) roomText += line + "\r\n";
  start.Put("g/rooms/hall.rm", roomText);
  start.MakeFolder("g/SAVES");
  start.Put("g/inv.vex", "left\r\nover\r\n");  // from an earlier game, emptied by the start
  start.Put("outside/canary", "canary\r\n");
  CheckEveryPowerCut(
      {"g",
       {"S"},
       {"g", "", "many", "save s", "drop", "save s", "load s", "drop", "save s", "save s", "quit"}},
      start, [](const std::string& transcript) {
        EXPECT_NE(transcript.find("Dropped."), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("could not"), std::string::npos) << transcript;
      });
}

}  // namespace
}  // namespace lorvex::testing
