// The checker against the player: random well-formed games (items given and tested, CHKITEM
// guards with comments after them, GOTO, %P moves with cycles, %G, a second description that
// LOOK reads on to, LOSE, quoted and doubly blanked item names), each checked by lorvex-check and
// explored breadth first in the real player (the engine in this process, in line mode, on a copy
// of the game), command sequence by command sequence. They must agree on whether the game can be
// won, on the length of the shortest win, on whether some reachable state can no longer be won
// or changes nothing, and on endless %P moves.
//
// LORVEX_CHECK_DIFFERENTIAL_GAMES sets how many games (a few hundred by default; the long run
// recorded in bench/RESULTS.md uses more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/exploration.h"
#include "check/game_model.h"
#include "check/in_process_play.h"
#include "test_support.h"

namespace lorvex::testing {
namespace {

constexpr int kDefaultGames = 400;
constexpr size_t kMostPlayerStates = 400;  // a game with more is left out (counted)
constexpr size_t kMostKeyWaits = 200;      // more between two prompts: moves that never end

// A generated game: its files, and the commands a player could type in it.
struct GeneratedGame {
  std::map<std::string, std::vector<std::string>> files;  // path in the folder -> lines
  std::vector<std::string> commands;                      // typed, lower case
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  GeneratedGame Make() {
    GeneratedGame game;
    const int rooms = 1 + Below(3);
    game.files["int.vex"] = {"[LORVEX]", "Random", "r0", "You", std::to_string(10 * Below(3))};
    std::set<std::string> names;
    for (int r = 0; r < rooms; ++r) {
      std::vector<std::string> lines = {"[LORVEX ROOM]", "Room " + std::to_string(r), "&DESC"};
      Description(lines, rooms, r);
      lines.push_back("%H");
      lines.push_back("[ACTION]");
      const int blocks = 1 + Below(4);
      std::set<std::string> here;
      for (int b = 0; b < blocks; ++b) Block(lines, rooms, here);
      if (Below(5) == 0) {
        // A second description after the blocks, which LOOK reads on to.
        lines.insert(lines.end(), {"&DESC", "Further on.", Below(2) ? "%G coin" : "%S"});
        if (Below(2) != 0) lines.push_back("%P r" + std::to_string(Below(rooms)));
        lines.push_back("%H");
      }
      names.insert(here.begin(), here.end());
      game.files["rooms/r" + std::to_string(r) + ".rm"] = lines;
    }
    // Every item is tested somewhere, so that all of them count for both.
    std::vector<std::string> act = {"@HELP", "SAY Try things.", "END", "@PEEK"};
    for (const char* item : kItems)
      act.insert(act.end(), {std::string("CHKITEM 1 ") + item, "SAY Yes."});
    act.push_back("END");
    names.insert("HELP");
    names.insert("PEEK");
    if (Below(2) == 0) {
      act.insert(act.end(), {"@PRAY", "CHKITEM 1 " + Item(), "WIN", "END"});
      names.insert("PRAY");
    }
    game.files["act.vex"] = act;
    for (const std::string& name : names) {
      std::string typed;
      for (char c : name) typed += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      game.commands.push_back(typed);
    }
    game.commands.push_back("look");
    return game;
  }

 private:
  static constexpr const char* kItems[] = {"key", "coin", "a", "b", "gem", "orb"};

  int Below(int n) { return int(random_() % unsigned(n)); }
  std::string Item() { return kItems[Below(6)]; }
  std::string Room(int rooms) { return "r" + std::to_string(Below(rooms)); }

  void Description(std::vector<std::string>& lines, int rooms, int room) {
    const int parts = Below(4);
    for (int p = 0; p < parts; ++p) {
      switch (Below(6)) {
        case 0:
          lines.insert(lines.end(), {"%I " + Item(), "Something glints."});
          break;
        case 1:
          lines.insert(lines.end(), {"%N " + Item(), "Something is missing."});
          break;
        case 2: {
          const std::string item = Item();
          lines.insert(lines.end(), {"%I " + item, "%G " + item});
          break;
        }
        case 3:
          lines.push_back(Below(2) ? "%G  orb" : "%S");
          break;
        case 4:
          // A move on, under a test or not; rooms may send each other round for ever.
          if (room > 0 || Below(3) == 0) {
            if (Below(2) != 0) lines.push_back("%I " + Item());
            lines.push_back("%P " + Room(rooms));
          }
          break;
        default:
          lines.push_back("A plain room, quiet.");
          break;
      }
    }
    lines.push_back("The walls are bare.");
  }

  void Block(std::vector<std::string>& lines, int rooms, std::set<std::string>& names) {
    static const char* const kNames[] = {"TAKE", "DROP", "GO",   "OPEN", "WIN",
                                         "JUMP", "SING", "GRAB", "TURN"};
    std::string name = kNames[Below(9)];
    if (!names.insert(name).second) return;
    lines.push_back("@" + name);
    const std::string item = Item();
    switch (Below(9)) {
      case 0:
        lines.insert(lines.end(), {"ITEM " + item, "Taken.", "You have it."});
        break;
      case 1:
        lines.insert(lines.end(), {"RMITEM " + item, "Gone."});
        break;
      case 2:
        if (Below(2) != 0) lines.push_back("CHKITEM " + std::to_string(Below(2)) + " " + item);
        if (Below(3) == 0) lines.push_back("# a note the test skips");
        lines.push_back("GOTO " + Room(rooms));
        break;
      case 3:
        lines.insert(lines.end(), {"CHKITEM 1 " + item, "SCORE 10", "CHKITEM 1 " + item, "WIN"});
        break;
      case 4:
        lines.insert(lines.end(), {"SCORE 5", "LOSE"});
        break;
      case 5:
        lines.insert(lines.end(), {"\"ITEM a,b\"", "Two things.", "Had them."});
        break;
      case 6:
        lines.insert(lines.end(), {"ITEM  gem", "A gem.", "Had it."});
        break;
      case 7:
        lines.insert(lines.end(), {"CHKITEM 0 " + item, "SAY Nothing.", "SAY Hm."});
        break;
      default:
        lines.push_back("SAY La.");
        break;
    }
    lines.push_back("END");
  }

  std::mt19937 random_;
};

// The player's state after a command sequence, or how it ended.
struct PlayerOutcome {
  enum Kind { State, Won, Lost, Endless } kind = State;
  std::string key;
};

class PlayerExplorer {
 public:
  PlayerExplorer(const check::Game& game, const std::vector<std::string>& commands)
      : game_(game), commands_(commands) {}

  // Breadth first over command sequences; false when the game has too many states.
  bool Explore() {
    const PlayerOutcome start = Play({});
    if (start.kind == PlayerOutcome::Endless) startEndless = true;
    if (start.kind != PlayerOutcome::State) return true;
    paths_.push_back({});
    index_[start.key] = 0;
    edges_.emplace_back();
    for (size_t s = 0; s < paths_.size(); ++s) {
      for (const std::string& command : commands_) {
        std::vector<std::string> path = paths_[s];
        path.push_back(command);
        const PlayerOutcome outcome = Play(path);
        int target = -1;
        if (outcome.kind == PlayerOutcome::State) {
          const auto [it, inserted] = index_.emplace(outcome.key, int(paths_.size()));
          if (inserted) {
            if (paths_.size() >= kMostPlayerStates) return false;
            paths_.push_back(path);
            edges_.emplace_back();
          }
          target = it->second;
        }
        if (outcome.kind == PlayerOutcome::Won && shortestWin < 0) {
          shortestWin = int(path.size());
        }
        if (outcome.kind == PlayerOutcome::Endless) endless = true;
        edges_[s].push_back({target, outcome.kind});
      }
    }
    // Which states can still be won, and which change nothing.
    std::vector<char> canWin(paths_.size(), 0);
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t s = 0; s < paths_.size(); ++s) {
        if (canWin[s]) continue;
        for (const auto& [target, kind] : edges_[s]) {
          if (kind == PlayerOutcome::Won || (target >= 0 && canWin[size_t(target)])) {
            canWin[s] = 1;
            grew = true;
            break;
          }
        }
      }
    }
    for (size_t s = 0; s < paths_.size(); ++s) {
      someUnwinnable = someUnwinnable || !canWin[s];
      bool changes = false;
      for (const auto& [target, kind] : edges_[s]) {
        changes = changes || kind != PlayerOutcome::State || target != int(s);
      }
      someStuck = someStuck || !changes;
    }
    states = paths_.size();
    return true;
  }

  int shortestWin = -1;  // commands
  bool endless = false, startEndless = false, someUnwinnable = false, someStuck = false;
  size_t states = 0;

 private:
  PlayerOutcome Play(const std::vector<std::string>& path) {
    size_t next = 0, keyWaits = 0;
    bool endless = false;
    const check::PlayResult played = check::PlayInMemory(
        game_,
        [&](const std::string& transcript) -> std::optional<std::string> {
          auto endsWith = [&](std::string_view tail) {
            return transcript.size() >= tail.size() &&
                   transcript.compare(transcript.size() - tail.size(), tail.size(), tail) == 0;
          };
          if (endsWith("(0 to exit) ")) return game_.engineFolder;
          if (endsWith("Try again? (Y/N) ")) return std::string("n");
          if (endsWith("> ")) {
            keyWaits = 0;
            if (next >= path.size()) return std::nullopt;
            return path[next++];
          }
          if (++keyWaits > kMostKeyWaits) {
            endless = true;
            return std::nullopt;
          }
          return std::string();
        },
        100'000);
    PlayerOutcome outcome;
    if (played.won) {
      outcome.kind = PlayerOutcome::Won;
    } else if (played.lost) {
      outcome.kind = PlayerOutcome::Lost;
    } else if (endless) {
      outcome.kind = PlayerOutcome::Endless;
    } else {
      outcome.key =
          played.room + "\n" + Items(played.inventory) + "\n" + std::to_string(LookOrdinal(played));
    }
    return outcome;
  }

  // The items as the player reads them from its inventory file, as a sorted set.
  static std::string Items(const std::string& inventory) {
    if (inventory.size() < 2) return "";
    std::set<std::string> items;
    for (std::string& item : check::InventoryFieldsOf(inventory.substr(0, inventory.size() - 2))) {
      items.insert(item);
    }
    std::string text;
    for (const std::string& item : items) text += item + "|";
    return text;
  }

  // Which "&DESC" of the room file LOOK would find from where the room file stands.
  size_t LookOrdinal(const check::PlayResult& played) const {
    const auto room = game_.rooms.find(played.room);
    if (room == game_.rooms.end() || room->second.file == nullptr || !played.roomOpen) return 0;
    size_t ordinal = 0;
    for (const check::Field& field : room->second.file->fields) {
      if (field.comment || field.text != "&DESC") continue;
      if (field.offset >= played.roomPosition) return ordinal;
      ++ordinal;
    }
    return 0;
  }

  const check::Game& game_;
  const std::vector<std::string>& commands_;
  std::vector<std::vector<std::string>> paths_;
  std::map<std::string, int> index_;
  std::vector<std::vector<std::pair<int, PlayerOutcome::Kind>>> edges_;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

int GamesToRun() {
  const char* asked = std::getenv("LORVEX_CHECK_DIFFERENTIAL_GAMES");
  return asked != nullptr ? std::atoi(asked) : kDefaultGames;
}

TEST(CheckAgainstPlayer, RandomGamesGetTheSameVerdicts) {
  const int games = GamesToRun();
  int compared = 0, skipped = 0, won = 0, unwinnable = 0, endless = 0;
  for (int round = 0; round < games; ++round) {
    ScratchFolder scratch;
    const GeneratedGame generated = Generator(unsigned(round) * 7919u + 17u).Make();
    std::string listing;
    for (const auto& [path, lines] : generated.files) {
      std::string bytes;
      for (const std::string& line : lines) bytes += line + "\r\n";
      WriteFile(scratch.path() / "g" / path, bytes);
      listing += "--- " + path + "\n" + bytes;
    }
    std::filesystem::create_directories(scratch.path() / "g/SAVES");

    check::Reporter reporter({});
    check::Game game;
    check::LoadGame("g", game, reporter);
    const check::ExplorationResult checked = check::Explore(game, reporter, {});
    std::ostringstream report;
    reporter.Flush(report);
    const std::string diagnostics = report.str();

    PlayerExplorer player(game, generated.commands);
    if (!player.Explore()) {
      ++skipped;
      continue;
    }
    ++compared;
    const bool playerWins = player.shortestWin >= 0;
    const std::string context = "game " + std::to_string(round) + "\n" + listing + diagnostics;
    ASSERT_FALSE(checked.limitHit) << context;
    EXPECT_EQ(checked.winReachable, playerWins) << context;
    if (playerWins) {
      EXPECT_EQ(int(checked.walkthroughCommands), player.shortestWin) << context;
      EXPECT_FALSE(checked.walkthrough.empty()) << context;
      EXPECT_EQ(Count(diagnostics, "[walkthrough]"), 0u) << context;
      EXPECT_EQ(Count(diagnostics, "[dead-end]") + Count(diagnostics, "[stuck]") > 0,
                player.someUnwinnable)
          << context;
    } else {
      EXPECT_EQ(Count(diagnostics, "[stuck]") > 0, player.someStuck) << context;
    }
    EXPECT_EQ(Count(diagnostics, "[endless-move]") > 0, player.endless || player.startEndless)
        << context;
    won += playerWins ? 1 : 0;
    unwinnable += player.someUnwinnable ? 1 : 0;
    endless += player.endless || player.startEndless ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "[ differential ] " << compared << " games compared (" << won << " winnable, "
            << unwinnable << " with a state that cannot be won, " << endless
            << " with endless moves), " << skipped << " left out for size\n";
  EXPECT_GT(compared, games * 3 / 4);
}

}  // namespace
}  // namespace lorvex::testing
