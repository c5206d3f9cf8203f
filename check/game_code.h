// The game as the exploration runs it: every field decoded once, as the statement it runs as and
// as the description line it is, with its item names as the inventory file gives them back and
// its room as an index; and an interpreter that runs a command on a state as the player's
// statement loop and description markup do, field by field.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/diagnostics.h"
#include "check/game_model.h"
#include "check/statements.h"

namespace lorvex::check {

// The most items a state holds: one bit each.
constexpr int kMostItems = 64;

struct State {
  int32_t room = -1;
  uint32_t look = 0;  // which "&DESC" of the room file LOOK finds next, counted from 0
  uint64_t items = 0;
  bool operator==(const State& other) const {
    return room == other.room && look == other.look && items == other.items;
  }
};

// Every bit of the state reaches the low bits that pick a slot (the finaliser of splitmix64).
inline uint64_t HashOf(const State& state) {
  uint64_t h =
      state.items ^ ((uint64_t(uint32_t(state.room)) << 32 | state.look) * 0x9E3779B97F4A7C15ull);
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

enum class Ending : uint8_t { None, Win, Lose, Broken, Endless };

// A field decoded once, both as the statement it runs as and as the description line it is.
struct Decoded {
  Statement keyword = Statement::None;
  Marker marker = Marker::Text;
  int8_t condition = -1;        // CHKITEM: 1 skips when not carried, 0 when carried, -1 keeps
  int32_t statementRoom = -1;   // GOTO's room
  int32_t markerRoom = -1;      // %P's room
  int32_t statementTest = -1;   // the item bit that ITEM, RMITEM and CHKITEM test
  int32_t markerTest = -1;      // the item bit that %I and %N test
  uint64_t statementGives = 0;  // what ITEM writes, as it reads back
  uint64_t markerGives = 0;     // what %G writes
  double score = 0;
};

struct FileCode {
  const SourceFile* file = nullptr;
  std::vector<Decoded> fields;
  std::vector<uint32_t> next;   // next[i]: the first field at or after i that is no comment
  std::vector<uint32_t> descs;  // the "&DESC" fields, in file order
  std::vector<uint8_t> ways;    // by field: how its item test went, bit 1 skipped, bit 2 did not

  size_t size() const { return fields.size(); }
  uint32_t Next(size_t i) const { return i < next.size() ? next[i] : uint32_t(fields.size()); }
  // Which "&DESC" LOOK finds reading on from a field: the next one, or the first after the wrap
  // at the end of the file.
  uint32_t LookFrom(size_t i) const {
    const auto at = std::lower_bound(descs.begin(), descs.end(), uint32_t(i));
    return at == descs.end() ? 0 : uint32_t(at - descs.begin());
  }
};

// What one command (or a room entry) did.
struct Step {
  State next;
  Ending ending = Ending::None;
  double score = 0;
  int keyWaits = 0;
  Place firstScore;   // the first SCORE that added points, for the reports
  Place endingPlace;  // the WIN or LOSE that ended the game
};

// A command a room answers: LOOK, or a block of the room or of act.vex.
struct TypedCommand {
  std::string typed;
  int32_t code = -1;  // the block's file; -1 for LOOK
  uint32_t blockField = 0;
  bool global = false;
};

// An endless run of "%P" moves: the rooms that send each other on, and where it was met.
struct EndlessMove {
  std::vector<std::pair<int32_t, uint32_t>> cycle;  // room and its "%P" field
  int32_t fromState = -1;                           // -1: at the start
  int32_t command = -1;
};

class GameCode {
 public:
  explicit GameCode(const Game& game) : game_(game) {}

  // Decodes the game; false when more than kMostItems items are both given and tested.
  bool Prepare();

  int32_t RoomOf(const std::string& id) const;

  // Enters a room as the player does, following "%P" moves; a room and items met again on the
  // way mean the moves never end.
  void Enter(Step& step, int32_t room);

  Step RunCommand(const State& here, const TypedCommand& command);

  // With every item test going both ways: the rooms a player could reach, and whether a WIN
  // could run. Each field is looked at once per room.
  void ReachAnyWay(int32_t startRoom, std::vector<char>& reached, bool& win) const;

  // What the search and the reports read.
  std::vector<const Room*> rooms;  // by index
  std::vector<int32_t> roomCode;   // by room index
  std::vector<FileCode> codes;
  std::vector<std::vector<TypedCommand>> commands;  // by room index
  std::vector<char> entered;         // by room index: the rooms some entry rendered, "%P" rooms too
  std::vector<EndlessMove> endless;  // the endless moves met, each once
  // Set by the search before each command, so that an endless move says where it was met.
  int32_t currentState = -1, currentCommand = -1;

 private:
  void IndexRooms();

  int32_t CodeOf(const SourceFile& file);

  // The fields an item name comes back as from the inventory file, asked of the player's own
  // reader once per name.
  const std::vector<std::string>& ReadBack(const std::string& name);

  // Where descriptions are: from each "&DESC" to its "%H" or the end of the file.
  template <typename Visit>
  void ForEachDescriptionField(const FileCode& code, Visit visit) const;

  // The relevant items: what comes back from the inventory file for a name something gives and
  // that something tests; and what a removal's copy makes of each item it keeps.
  bool PrepareItems();

  int32_t BitOf(const std::string& name) const;

  uint64_t BitsOf(const std::vector<std::string>& atoms) const;

  void DecodeFields();

  // A block that can change nothing: its statements, read straight on to END, are only texts,
  // SAY and WAIT. Run on any state it gives the same state back.
  bool Inert(int32_t codeIndex, uint32_t blockField);

  // The commands each room answers with something that may change the state: LOOK where the
  // description gives, moves on or is one of several, then its own blocks and the global ones.
  void PrepareCommands();

  bool Has(const State& state, int32_t bit) const;

  // Takes an item away as the player's removal does: every other item is written again as a
  // line, which may bring it back under other names.
  void Take(State& state, int32_t bit) const;

  // Shows the description "&DESC" number `which` of a room file; gives the room a "%P" moves on
  // to (-1 for one without a file) or kNoJump.
  int32_t Render(Step& step, int32_t codeIndex, uint32_t which);

  void RecordEndless(size_t from);

  void Look(Step& step);

  // Runs a block from its "@" field, as the player's statement loop does.
  void RunBlock(Step& step, const TypedCommand& command);

  // The rooms every description of a room file moves on to by %P, tests going both ways.
  template <typename EnterRoom>
  void DescriptionsAnyWay(const FileCode& room, EnterRoom& enter) const;

  // The rooms a block's GOTOs lead to, and whether its WIN can run, tests going both ways.
  template <typename EnterRoom>
  void BlockAnyWay(const TypedCommand& command, EnterRoom& enter, bool& win) const;

  void Note(FileCode& code, size_t index, bool skipped) { code.ways[index] |= skipped ? 1 : 2; }

  const Game& game_;
  std::map<std::string, int32_t> roomIndex_;  // by identifier
  std::map<const SourceFile*, int32_t> codeIndex_;
  int32_t globalCode_ = -1;
  std::map<std::string, std::vector<std::string>> readBack_;
  std::map<std::string, int32_t> itemBit_;  // the relevant items, as read back
  std::vector<uint64_t> rewrite_;           // by bit: what a removal's copy makes of the item
  bool itemsKeepTheirNames_ = true;
  std::map<std::pair<int32_t, uint32_t>, bool> inert_;
  std::vector<State> chain_;  // the rooms of one entry's "%P" moves
  std::set<std::vector<std::pair<int32_t, uint32_t>>> endlessSeen_;
};

}  // namespace lorvex::check
