// The state exploration. Every field is decoded once, as the statement it runs as and as the
// description line it is, with its item names as the inventory file gives them back and its
// room as an index; commands then run on a state by an interpreter that follows the player's
// statement loop and description markup field by field. The score is left out of the state and
// computed over the state graph afterwards; commands that can change nothing are not run per
// state at all.
#include "check/exploration.h"

#include <algorithm>
#include <limits>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "check/in_process_play.h"
#include "check/statements.h"
#include "files/numbers.h"

namespace lorvex::check {

namespace {

constexpr int kMostItems = 64;
constexpr size_t kChkItemConditionColumn = 9;  // CHKITEM's digit, counted from 1
constexpr int32_t kNoJump = -2;
constexpr size_t kMemoryCheckEvery = 4096;  // states between two looks at the memory used

struct State {
  int32_t room = -1;
  uint32_t look = 0;  // which "&DESC" of the room file LOOK finds next, counted from 0
  uint64_t items = 0;
  bool operator==(const State& other) const {
    return room == other.room && look == other.look && items == other.items;
  }
};

// Every bit of the state reaches the low bits that pick a slot (the finaliser of splitmix64).
uint64_t HashOf(const State& state) {
  uint64_t h =
      state.items ^ ((uint64_t(uint32_t(state.room)) << 32 | state.look) * 0x9E3779B97F4A7C15ull);
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

enum class Ending : uint8_t { None, Win, Lose, Broken, Endless };

// A field decoded once, both as the statement it runs as and as the description line it is.
struct Decoded {
  Keyword keyword = Keyword::None;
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
struct Command {
  std::string typed;
  int32_t code = -1;  // the block's file; -1 for LOOK
  uint32_t blockField = 0;
  bool global = false;
};

struct Edge {
  int32_t target;  // a state (the start again after LOSE answered Y), or -1 for an ending
  int32_t score;
  uint32_t command;
  Ending ending;
};

// State numbers by state, open addressing.
class StateTable {
 public:
  // The number of the state, or -1 with slot set to where it goes.
  int32_t Find(const std::vector<State>& states, const State& state, size_t& slot) const {
    if (slots_.empty()) {
      slot = SIZE_MAX;
      return -1;
    }
    const size_t mask = slots_.size() - 1;
    for (slot = size_t(HashOf(state)) & mask;; slot = (slot + 1) & mask) {
      const int32_t at = slots_[slot];
      if (at < 0) return -1;
      if (states[size_t(at)] == state) return at;
    }
  }
  void Insert(const std::vector<State>& states, size_t slot, int32_t number) {
    if (slot == SIZE_MAX || (states.size()) * 2 > slots_.size()) {
      Grow(states, number);
      return;
    }
    slots_[slot] = number;
  }
  size_t bytes() const { return slots_.capacity() * sizeof(int32_t); }
  void Prefetch(const State& state) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[size_t(HashOf(state)) & (slots_.size() - 1)]);
  }

 private:
  void Grow(const std::vector<State>& states, int32_t last) {
    size_t size = std::max<size_t>(1024, slots_.size());
    while (size < size_t(last + 1) * 2) size *= 2;
    slots_.assign(size * (slots_.size() >= size ? 2 : 1), -1);
    const size_t mask = slots_.size() - 1;
    for (int32_t s = 0; s <= last; ++s) {
      size_t slot = size_t(HashOf(states[size_t(s)])) & mask;
      while (slots_[slot] >= 0) slot = (slot + 1) & mask;
      slots_[slot] = s;
    }
  }
  std::vector<int32_t> slots_;
};

// An endless run of "%P" moves: the rooms that send each other on, and where it was met.
struct EndlessMove {
  std::vector<std::pair<int32_t, uint32_t>> cycle;  // room and its "%P" field
  int32_t fromState = -1;                           // -1: at the start
  int32_t command = -1;
};

std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& command : path) text += (text.empty() ? "" : ", ") + command;
  return text.empty() ? "at the start" : text;
}

// The bytes the exploration holds for each state and each edge of the graph, the analyses'
// arrays included.
constexpr size_t kBytesPerState = sizeof(State) + 3 * sizeof(int32_t) + 2 * sizeof(int32_t) + 40;
constexpr size_t kBytesPerEdge = sizeof(Edge) + sizeof(int32_t);

class Explorer {
 public:
  Explorer(const Game& game, Reporter& reporter, const ExplorationLimits& limits)
      : game_(game), reporter_(reporter), limits_(limits) {}

  ExplorationResult Run() {
    if (!game_.headerRead || game_.signature != "[LORVEX]") return result_;
    IndexRooms();
    if (!PrepareItems()) return result_;
    DecodeFields();
    PrepareCommands();
    Step start;
    Enter(start, RoomOf(game_.firstRoom));
    ReportEndlessMoves();
    if (start.ending != Ending::None) return result_;
    startKeyWaits_ = start.keyWaits;
    result_.ran = true;
    Search(start.next);
    ReportEndlessMoves();
    result_.states = long(states_.size());
    result_.winReachable = winFrom_ >= 0;
    if (result_.winReachable) WriteWalkthrough();
    ReportUnusedRoomsAndNoWin();
    if (result_.limitHit || result_.graphDropped) {
      ReportLimit();
      if (result_.graphDropped) ReportConditionals();
      return result_;
    }
    FindWinnableStates();
    ReportDeadEndsAndStuckStates();
    ReportScore();
    ReportConditionals();
    return result_;
  }

 private:
  // --- What the game holds, decoded once.

  void IndexRooms() {
    for (const auto& [id, room] : game_.rooms) {
      if (room.file == nullptr) continue;
      roomIndex_[id] = int32_t(rooms_.size());
      rooms_.push_back(&room);
      roomCode_.push_back(CodeOf(*room.file));
    }
    if (game_.actions != nullptr) globalCode_ = CodeOf(*game_.actions);
    entered_.assign(rooms_.size(), 0);
  }

  int32_t CodeOf(const SourceFile& file) {
    const auto [it, inserted] = codeIndex_.emplace(&file, int32_t(codes_.size()));
    if (inserted) {
      FileCode code;
      code.file = &file;
      const size_t n = file.fields.size();
      code.next.resize(n);
      uint32_t next = uint32_t(n);
      for (size_t i = n; i-- > 0;) {
        if (!file.fields[i].comment) next = uint32_t(i);
        code.next[i] = next;
      }
      for (size_t i = 0; i < n; ++i) {
        if (!file.fields[i].comment && file.fields[i].text == "&DESC") {
          code.descs.push_back(uint32_t(i));
        }
      }
      code.ways.assign(n, 0);
      codes_.push_back(std::move(code));
    }
    return it->second;
  }

  int32_t RoomOf(const std::string& id) const {
    const auto found = roomIndex_.find(id);
    return found == roomIndex_.end() ? -1 : found->second;
  }

  // The fields an item name comes back as from the inventory file, asked of the player's own
  // reader once per name.
  const std::vector<std::string>& ReadBack(const std::string& name) {
    auto found = readBack_.find(name);
    if (found == readBack_.end()) found = readBack_.emplace(name, InventoryFieldsOf(name)).first;
    return found->second;
  }

  // Where descriptions are: from each "&DESC" to its "%H" or the end of the file.
  template <typename Visit>
  void ForEachDescriptionField(const FileCode& code, Visit visit) const {
    const SourceFile& file = *code.file;
    for (uint32_t desc : code.descs) {
      for (size_t i = desc + 1; i < file.fields.size(); ++i) {
        if (file.fields[i].comment) continue;
        if (MarkerOf(file.fields[i].text) == Marker::End) break;
        visit(file.fields[i].text);
      }
    }
  }

  // The relevant items: what comes back from the inventory file for a name something gives and
  // that something tests; and what a removal's copy makes of each item it keeps.
  bool PrepareItems() {
    std::set<std::string> given, tested;
    auto gives = [&](const std::string& name) {
      for (const std::string& atom : ReadBack(name)) given.insert(atom);
    };
    auto statements = [&](const SourceFile& file, size_t from) {
      for (size_t i = from; i < file.fields.size(); ++i) {
        if (file.fields[i].comment) continue;
        const std::string& text = file.fields[i].text;
        const Keyword keyword = KeywordOf(text);
        if (keyword == Keyword::Item) gives(ArgumentFrom(text, ArgumentPosition(keyword)));
        if (keyword == Keyword::Item || keyword == Keyword::RmItem || keyword == Keyword::ChkItem) {
          tested.insert(ArgumentFrom(text, ArgumentPosition(keyword)));
        }
      }
    };
    for (size_t r = 0; r < rooms_.size(); ++r) {
      ForEachDescriptionField(codes_[size_t(roomCode_[r])], [&](const std::string& text) {
        const Marker marker = MarkerOf(text);
        if (marker == Marker::Give) gives(MarkerArgument(text));
        if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
          tested.insert(MarkerArgument(text));
        }
      });
      if (rooms_[r]->actionStart) statements(*rooms_[r]->file, *rooms_[r]->actionStart + 1);
    }
    if (game_.actions != nullptr) statements(*game_.actions, 0);
    std::set<std::string> relevant;
    for (const std::string& atom : given) {
      if (tested.count(atom) != 0) relevant.insert(atom);
    }
    // A removal writes every item it keeps as a line again: one that comes back as relevant
    // items is relevant too.
    for (bool grew = true; grew;) {
      grew = false;
      for (const std::string& atom : given) {
        if (relevant.count(atom) != 0) continue;
        for (const std::string& back : ReadBack(atom)) {
          if (relevant.count(back) != 0) {
            relevant.insert(atom);
            grew = true;
            break;
          }
        }
      }
    }
    if (relevant.size() > size_t(kMostItems)) return false;
    for (const std::string& atom : relevant) itemBit_.emplace(atom, int32_t(itemBit_.size()));
    for (const auto& [atom, bit] : itemBit_) {
      const uint64_t back = BitsOf(ReadBack(atom));
      rewrite_.push_back(back);
      itemsKeepTheirNames_ = itemsKeepTheirNames_ && back == uint64_t(1) << bit;
    }
    return true;
  }

  int32_t BitOf(const std::string& name) const {
    const auto found = itemBit_.find(name);
    return found == itemBit_.end() ? -1 : found->second;
  }

  uint64_t BitsOf(const std::vector<std::string>& atoms) const {
    uint64_t bits = 0;
    for (const std::string& atom : atoms) {
      if (const int32_t bit = BitOf(atom); bit >= 0) bits |= uint64_t(1) << bit;
    }
    return bits;
  }

  void DecodeFields() {
    for (FileCode& code : codes_) {
      const SourceFile& file = *code.file;
      code.fields.resize(file.fields.size());
      for (size_t i = 0; i < file.fields.size(); ++i) {
        if (file.fields[i].comment) continue;
        const std::string& text = file.fields[i].text;
        Decoded& d = code.fields[i];
        d.keyword = KeywordOf(text);
        const size_t column = ArgumentPosition(d.keyword);
        const std::string argument = column > 0 ? ArgumentFrom(text, column) : std::string();
        switch (d.keyword) {
          case Keyword::Goto:
            d.statementRoom = RoomOf(argument);
            break;
          case Keyword::Score:
            d.score = ParseNumber(argument).value;
            break;
          case Keyword::Item:
            d.statementTest = BitOf(argument);
            d.statementGives = BitsOf(ReadBack(argument));
            break;
          case Keyword::RmItem:
            d.statementTest = BitOf(argument);
            break;
          case Keyword::ChkItem: {
            d.statementTest = BitOf(argument);
            const double value =
                ParseNumber(ArgumentFrom(text, kChkItemConditionColumn).substr(0, 1)).value;
            d.condition = value == 1 ? 1 : value == 0 ? 0 : -1;
            break;
          }
          case Keyword::None:
          case Keyword::End:
          case Keyword::Say:
          case Keyword::Wait:
          case Keyword::Lose:
          case Keyword::Win:
            break;
        }
        d.marker = MarkerOf(text);
        const std::string markerArgument = MarkerArgument(text);
        switch (d.marker) {
          case Marker::Jump:
            d.markerRoom = RoomOf(markerArgument);
            break;
          case Marker::IfCarried:
          case Marker::IfNotCarried:
            d.markerTest = BitOf(markerArgument);
            break;
          case Marker::Give:
            d.markerGives = BitsOf(ReadBack(markerArgument));
            break;
          case Marker::Text:
          case Marker::Pause:
          case Marker::End:
            break;
        }
      }
    }
  }

  // A block that can change nothing: its statements, read straight on to END, are only texts,
  // SAY and WAIT. Run on any state it gives the same state back.
  bool Inert(int32_t codeIndex, uint32_t blockField) {
    const auto [it, inserted] = inert_.emplace(std::make_pair(codeIndex, blockField), true);
    if (!inserted) return it->second;
    const FileCode& code = codes_[size_t(codeIndex)];
    for (size_t i = code.Next(blockField + 1); i < code.size(); i = code.Next(i + 1)) {
      const Keyword keyword = code.fields[i].keyword;
      if (keyword == Keyword::End) break;
      if (keyword != Keyword::Say && keyword != Keyword::Wait && keyword != Keyword::None) {
        it->second = false;
        break;
      }
    }
    return it->second;
  }

  // The commands each room answers with something that may change the state: LOOK where the
  // description gives, moves on or is one of several, then its own blocks and the global ones.
  void PrepareCommands() {
    commands_.resize(rooms_.size());
    for (size_t r = 0; r < rooms_.size(); ++r) {
      const Room& room = *rooms_[r];
      const FileCode& code = codes_[size_t(roomCode_[r])];
      // With several descriptions, where the room file was left decides what LOOK shows: every
      // command may then change that.
      const bool manyDescriptions = code.descs.size() > 1;
      bool lookChanges = manyDescriptions;
      ForEachDescriptionField(code, [&](const std::string& text) {
        const Marker marker = MarkerOf(text);
        lookChanges = lookChanges || marker == Marker::Give || marker == Marker::Jump;
      });
      if (lookChanges) commands_[r].push_back({"look", -1, 0, false});
      if (!room.actionStart) continue;
      std::set<std::string> names;
      auto add = [&](const Block& block, int32_t codeIndex, bool global) {
        const std::string typed = TypedCommandFor(block.name);
        if (typed.empty() || !names.insert(block.name).second) return;
        if (!manyDescriptions && Inert(codeIndex, uint32_t(block.field))) return;
        commands_[r].push_back({typed, codeIndex, uint32_t(block.field), global});
      };
      for (const Block& block : room.blocks) add(block, roomCode_[r], false);
      if (game_.actions == nullptr) continue;
      for (const Block& block : game_.globalBlocks) add(block, globalCode_, true);
    }
  }

  // --- The interpreter.

  bool Has(const State& state, int32_t bit) const {
    return bit >= 0 && (state.items >> bit & 1) != 0;
  }

  // Takes an item away as the player's removal does: every other item is written again as a
  // line, which may bring it back under other names.
  void Take(State& state, int32_t bit) const {
    state.items &= ~(uint64_t(1) << bit);
    if (itemsKeepTheirNames_) return;
    uint64_t kept = 0;
    for (uint64_t left = state.items; left != 0; left &= left - 1) {
      kept |= rewrite_[size_t(__builtin_ctzll(left))];
    }
    state.items = kept;
  }

  void Note(FileCode& code, size_t index, bool skipped) { code.ways[index] |= skipped ? 1 : 2; }

  // Shows the description "&DESC" number `which` of a room file; gives the room a "%P" moves on
  // to (-1 for one without a file) or kNoJump.
  int32_t Render(Step& step, int32_t codeIndex, uint32_t which) {
    FileCode& code = codes_[size_t(codeIndex)];
    const size_t n = code.size();
    for (size_t i = code.Next(code.descs[which] + 1); i < n; i = code.Next(i + 1)) {
      const Decoded& d = code.fields[i];
      switch (d.marker) {
        case Marker::End:
          step.next.look = code.LookFrom(i + 1);
          return kNoJump;
        case Marker::Jump:
          ++step.keyWaits;
          return d.markerRoom;
        case Marker::Pause:
          ++step.keyWaits;
          break;
        case Marker::IfCarried:
        case Marker::IfNotCarried: {
          const bool carried = Has(step.next, d.markerTest);
          const bool skip = d.marker == Marker::IfCarried ? carried : !carried;
          Note(code, i, skip);
          if (skip) ++i;  // the very next field, comment or not
          break;
        }
        case Marker::Give:
          step.next.items |= d.markerGives;
          break;
        case Marker::Text:
          break;
      }
    }
    // A description without "%H" ends with the file, which rewinds it.
    step.next.look = 0;
    return kNoJump;
  }

  // Enters a room as the player does, following "%P" moves; a room and items met again on the
  // way mean the moves never end.
  void Enter(Step& step, int32_t room) {
    chain_.clear();
    for (;;) {
      if (room < 0) {
        step.ending = Ending::Broken;
        return;
      }
      step.next.room = room;
      step.next.look = 0;
      entered_[size_t(room)] = 1;
      const int32_t codeIndex = roomCode_[size_t(room)];
      if (codes_[size_t(codeIndex)].descs.empty()) return;
      for (size_t c = 0; c < chain_.size(); ++c) {
        if (chain_[c].room == room && chain_[c].items == step.next.items) {
          RecordEndless(c);
          step.ending = Ending::Endless;
          return;
        }
      }
      chain_.push_back(step.next);
      const int32_t jump = Render(step, codeIndex, 0);
      if (jump == kNoJump) return;
      room = jump;
    }
  }

  void RecordEndless(size_t from) {
    EndlessMove move;
    for (size_t c = from; c < chain_.size(); ++c) {
      const int32_t room = chain_[c].room;
      const FileCode& code = codes_[size_t(roomCode_[size_t(room)])];
      uint32_t jumpField = code.descs[0];
      for (size_t i = code.Next(code.descs[0] + 1); i < code.size(); i = code.Next(i + 1)) {
        if (code.fields[i].marker == Marker::Jump) {
          jumpField = uint32_t(i);
          break;
        }
      }
      move.cycle.emplace_back(room, jumpField);
    }
    if (!endlessSeen_.insert(move.cycle).second) return;
    move.fromState = currentState_;
    move.command = currentCommand_;
    endless_.push_back(std::move(move));
  }

  void Look(Step& step) {
    const int32_t codeIndex = roomCode_[size_t(step.next.room)];
    if (codes_[size_t(codeIndex)].descs.empty()) return;
    const int32_t jump = Render(step, codeIndex, step.next.look);
    if (jump != kNoJump) Enter(step, jump);
  }

  // Runs a block from its "@" field, as the player's statement loop does.
  void RunBlock(Step& step, const Command& command) {
    FileCode& code = codes_[size_t(command.code)];
    const size_t n = code.size();
    bool skipWhenCarried = false;
    double score = 0;
    // Where the room file is left: after the END; a global block's search read it to its end.
    size_t leftAt = n;
    for (size_t i = code.Next(command.blockField + 1); i < n;) {
      const Decoded& d = code.fields[i];
      size_t next = code.Next(i + 1);
      switch (d.keyword) {
        case Keyword::End:
          leftAt = i + 1;
          next = n;
          break;
        case Keyword::Goto:
          step.score = score;
          Enter(step, d.statementRoom);
          return;
        case Keyword::Score:
          if (d.score > 0 && step.firstScore.file == nullptr) {
            step.firstScore = {code.file, code.file->fields[i].offset};
          }
          score += d.score;
          break;
        case Keyword::Item: {
          size_t printed = next;
          if (!Has(step.next, d.statementTest)) {
            step.next.items |= d.statementGives;
          } else {
            printed = code.Next(i + 2);
          }
          next = printed < n ? code.Next(printed + 1) : n;
          leftAt = next;
          break;
        }
        case Keyword::RmItem:
          if (Has(step.next, d.statementTest)) {
            Take(step.next, d.statementTest);
            next = next < n ? code.Next(next + 1) : n;
          }
          break;
        case Keyword::Wait:
          ++step.keyWaits;
          break;
        case Keyword::ChkItem: {
          if (d.condition == 1) skipWhenCarried = false;
          if (d.condition == 0) skipWhenCarried = true;
          const bool carried = Has(step.next, d.statementTest);
          const bool skip = skipWhenCarried ? carried : !carried;
          Note(code, i, skip);
          if (skip) next = code.Next(i + 2);
          break;
        }
        case Keyword::Lose:
        case Keyword::Win:
          step.score = score;
          step.ending = d.keyword == Keyword::Win ? Ending::Win : Ending::Lose;
          step.endingPlace = {code.file, code.file->fields[i].offset};
          return;
        case Keyword::Say:
        case Keyword::None:
          break;
      }
      i = next;
    }
    step.score = score;
    step.next.look = command.global || leftAt >= n ? 0 : code.LookFrom(leftAt);
  }

  Step RunCommand(const State& here, const Command& command) {
    Step step;
    step.next = here;
    if (command.code < 0) {
      Look(step);
    } else {
      RunBlock(step, command);
    }
    return step;
  }

  // --- The search.

  size_t BytesUsed() const {
    return states_.capacity() * sizeof(State) +
           (parent_.capacity() + parentCommand_.capacity() + edgeStart_.capacity()) *
               sizeof(int32_t) +
           table_.bytes() + states_.size() * (kBytesPerState - sizeof(State) - 12) +
           edges_.capacity() * kBytesPerEdge;
  }

  int32_t Add(const State& state, int32_t from, int32_t command) {
    size_t slot = 0;
    if (const int32_t known = table_.Find(states_, state, slot); known >= 0) return known;
    if (long(states_.size()) >= limits_.maxStates || stopped_) {
      result_.limitHit = true;
      return -1;  // beyond the limit: not explored
    }
    const int32_t number = int32_t(states_.size());
    states_.push_back(state);
    parent_.push_back(from);
    parentCommand_.push_back(command);
    table_.Insert(states_, slot, number);
    return number;
  }

  // Keeps the graph while it fits the memory; gives up the graph first and then the search.
  void WatchMemory() {
    if (BytesUsed() <= limits_.maxMemory) return;
    if (keepEdges_) {
      keepEdges_ = false;
      edges_ = std::vector<Edge>();
      edgeStart_ = std::vector<int32_t>();
      if (BytesUsed() <= limits_.maxMemory) return;
    }
    stopped_ = true;
    memoryHit_ = true;
  }

  // Room for n more edges, or the graph given up when growing it would pass the budget: the
  // copy a growth makes is counted with the old block still held.
  void ReserveEdges(size_t n) {
    if (!keepEdges_ || edges_.capacity() - edges_.size() >= n) return;
    const size_t want = std::max({edges_.capacity() * 2, edges_.size() + n, size_t(1024)});
    if (BytesUsed() + want * kBytesPerEdge > limits_.maxMemory) {
      keepEdges_ = false;
      edges_ = std::vector<Edge>();
      edgeStart_ = std::vector<int32_t>();
      return;
    }
    edges_.reserve(want);
  }

  void Search(const State& start) {
    const size_t expected =
        std::min<size_t>(size_t(limits_.maxStates), limits_.maxMemory / kBytesPerState);
    states_.reserve(expected);
    parent_.reserve(expected);
    parentCommand_.reserve(expected);
    Add(start, -1, -1);
    for (size_t s = 0; s < states_.size(); ++s) {
      if (s % kMemoryCheckEvery == 0) WatchMemory();
      const State here = states_[s];
      const std::vector<Command>& commands = commands_[size_t(here.room)];
      ReserveEdges(commands.size());
      if (keepEdges_) edgeStart_.push_back(int32_t(edges_.size()));
      currentState_ = int32_t(s);
      // All the commands first, then their states looked up: the table's slots are fetched
      // from memory while the other commands run.
      steps_.resize(commands.size());
      for (size_t c = 0; c < commands.size(); ++c) {
        currentCommand_ = int32_t(c);
        steps_[c] = RunCommand(here, commands[c]);
        if (!(steps_[c].next == here)) table_.Prefetch(steps_[c].next);
      }
      for (size_t c = 0; c < commands.size(); ++c) {
        const Step& step = steps_[c];
        int32_t target = -1;
        if (step.ending == Ending::None) {
          target = step.next == here ? int32_t(s) : Add(step.next, int32_t(s), int32_t(c));
        } else if (step.ending == Ending::Lose) {
          target = 0;  // answered Y: the game starts again, the score kept
        }
        if (step.ending == Ending::Win && winFrom_ < 0) {
          winFrom_ = int32_t(s);
          winCommand_ = int32_t(c);
        }
        // Clamped first: a score far beyond any 16-bit one (SCORE 1E57) has no int32_t.
        const int32_t score = int32_t(std::nearbyint(std::clamp<double>(
            step.score, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        if (keepEdges_ && (target != int32_t(s) || step.ending != Ending::None || score != 0)) {
          edges_.push_back({target, score, uint32_t(c), step.ending});
        }
      }
    }
    if (keepEdges_) edgeStart_.push_back(int32_t(edges_.size()));
    result_.limitHit = result_.limitHit || memoryHit_;
    result_.graphDropped = !keepEdges_ && !result_.limitHit;
  }

  const Command& CommandOf(int32_t s, int32_t c) const {
    return commands_[size_t(states_[size_t(s)].room)][size_t(c)];
  }

  std::vector<std::string> PathTo(int32_t s) const {
    std::vector<std::string> path;
    for (int32_t at = s; at > 0 && parent_[size_t(at)] >= 0; at = parent_[size_t(at)]) {
      path.push_back(CommandOf(parent_[size_t(at)], parentCommand_[size_t(at)]).typed);
    }
    std::reverse(path.begin(), path.end());
    return path;
  }

  Place BlockPlace(int32_t s, int32_t c) const {
    const Command& command = CommandOf(s, c);
    if (command.code < 0) {
      const Room& room = *rooms_[size_t(states_[size_t(s)].room)];
      return PlaceOfField(*room.file, room.descStart ? *room.descStart : room.titleField);
    }
    return PlaceOfField(*codes_[size_t(command.code)].file, command.blockField);
  }

  Place RoomPlace(int32_t room) const {
    const Room& r = *rooms_[size_t(room)];
    return PlaceOfField(*r.file, r.descStart ? *r.descStart : r.titleField);
  }

  // --- The walkthrough.

  void WriteWalkthrough() {
    std::vector<std::pair<int32_t, int32_t>> steps;  // (state, command) along the way
    for (int32_t at = winFrom_; parent_[size_t(at)] >= 0; at = parent_[size_t(at)]) {
      steps.emplace_back(parent_[size_t(at)], parentCommand_[size_t(at)]);
    }
    std::reverse(steps.begin(), steps.end());
    steps.emplace_back(winFrom_, winCommand_);
    std::vector<std::string> lines{game_.engineFolder, ""};  // the summary's key wait
    for (int i = 0; i < startKeyWaits_; ++i) lines.push_back("");
    for (const auto& [s, c] : steps) {
      const Command& command = CommandOf(s, c);
      lines.push_back(command.typed);
      const Step step = RunCommand(states_[size_t(s)], command);
      for (int i = 0; i < step.keyWaits; ++i) lines.push_back("");
    }
    lines.push_back("n");  // "Try again? (Y/N) "
    result_.walkthroughCommands = steps.size();

    const Place place = game_.firstRoomPlace;
    if (!PromptGives(game_.engineFolder, game_.engineFolder) || game_.engineFolder == "0") {
      Diagnostic d;
      d.place = place;
      d.name = "walkthrough";
      d.severity = Severity::Error;
      d.message = game_.engineFolder == "0"
                      ? "the game folder is named '0', which ends the program at the game prompt: "
                        "no player can load this game by its name"
                      : "the game folder's name cannot be typed at the game prompt as it is (the "
                        "prompt trims blanks and refuses a comma): no player can load this game";
      d.fixIt = "rename the folder";
      reporter_.Report(std::move(d));
      return;
    }
    // The player itself plays it before anyone is given it.
    const PlayResult played = PlayLines(game_, lines);
    if (!played.won || played.linesTaken != lines.size()) {
      Diagnostic d;
      d.place = place;
      d.name = "walkthrough";
      d.severity = Severity::Error;
      d.message =
          "the checker found a win in " + std::to_string(steps.size()) +
          " commands, but the player, playing it, does not win: this is a fault of lorvex-check, "
          "not of the game; the walkthrough is not given";
      d.notes.push_back({place, "the commands: " + PathText(PathTo(winFrom_)) + ", " +
                                    CommandOf(winFrom_, winCommand_).typed});
      reporter_.Report(std::move(d));
      return;
    }
    result_.walkthrough = std::move(lines);
  }

  // --- Reports.

  void ReportEndlessMoves() {
    for (size_t e = reportedEndless_; e < endless_.size(); ++e) {
      const EndlessMove& move = endless_[e];
      std::vector<std::string> path;
      if (move.fromState >= 0) {
        path = PathTo(move.fromState);
        path.push_back(CommandOf(move.fromState, move.command).typed);
      }
      std::string names;
      for (const auto& [room, field] : move.cycle) {
        names += (names.empty() ? "'" : ", '") + rooms_[size_t(room)]->id + "'";
      }
      for (const auto& [room, field] : move.cycle) {
        Diagnostic d;
        d.place = PlaceOfField(*codes_[size_t(roomCode_[size_t(room)])].file, field);
        d.name = "endless-move";
        d.severity = Severity::Error;
        d.message = "the descriptions of " + names +
                    " send the player on by %P for ever: the player only ever waits for a key, "
                    "and no prompt comes again";
        d.notes.push_back({d.place, "the way there: " + PathText(path)});
        reporter_.Report(std::move(d));
      }
    }
    reportedEndless_ = endless_.size();
  }

  // With every item test going both ways: the rooms a player could reach, and whether a WIN
  // could run. Each field is looked at once per room.
  void ReachAnyWay(int32_t startRoom, std::vector<char>& reached, bool& win) const {
    std::vector<int32_t> work{startRoom};
    reached.assign(rooms_.size(), 0);
    reached[size_t(startRoom)] = 1;
    auto enter = [&](int32_t room) {
      if (room >= 0 && !reached[size_t(room)]) {
        reached[size_t(room)] = 1;
        work.push_back(room);
      }
    };
    std::vector<size_t> fields;
    std::vector<char> seen;
    while (!work.empty()) {
      const int32_t r = work.back();
      work.pop_back();
      const FileCode& room = codes_[size_t(roomCode_[size_t(r)])];
      seen.assign(room.size() + 2, 0);
      fields.clear();
      for (uint32_t desc : room.descs) fields.push_back(room.Next(desc + 1));
      while (!fields.empty()) {
        const size_t i = fields.back();
        fields.pop_back();
        if (i >= room.size() || seen[i]) continue;
        seen[i] = 1;
        const Decoded& d = room.fields[i];
        if (d.marker == Marker::End) continue;
        if (d.marker == Marker::Jump) {
          enter(d.markerRoom);
          continue;
        }
        // An item that nothing gives is never carried: its test goes one way only.
        const bool canCarry = d.markerTest >= 0;
        const bool test = d.marker == Marker::IfCarried || d.marker == Marker::IfNotCarried;
        if (!test || d.marker == Marker::IfCarried || canCarry) fields.push_back(room.Next(i + 1));
        if (test && (d.marker == Marker::IfNotCarried || canCarry)) {
          fields.push_back(room.Next(i + 2));
        }
      }
      for (const Command& command : commands_[size_t(r)]) {
        if (command.code < 0) continue;
        const FileCode& block = codes_[size_t(command.code)];
        const size_t n = block.size();
        std::vector<size_t> statements{block.Next(command.blockField + 1)};
        std::vector<char> ran(n + 2, 0);
        while (!statements.empty()) {
          const size_t i = statements.back();
          statements.pop_back();
          if (i >= n || ran[i]) continue;
          ran[i] = 1;
          const Decoded& d = block.fields[i];
          const size_t next = block.Next(i + 1);
          switch (d.keyword) {
            case Keyword::End:
            case Keyword::Lose:
              break;
            case Keyword::Win:
              win = true;
              break;
            case Keyword::Goto:
              enter(d.statementRoom);
              break;
            case Keyword::Item: {
              if (next < n) statements.push_back(block.Next(next + 1));
              const size_t printed = block.Next(i + 2);
              if (printed < n) statements.push_back(block.Next(printed + 1));
              break;
            }
            case Keyword::RmItem:
              statements.push_back(next);
              if (next < n && d.statementTest >= 0) statements.push_back(block.Next(next + 1));
              break;
            case Keyword::ChkItem: {
              const bool canCarry = d.statementTest >= 0;
              // Never carried: a condition that skips when not carried always skips; one of
              // value 0 never does; a kept condition may do either.
              const bool mayRun = canCarry || d.condition != 1;
              const bool maySkip = canCarry || d.condition != 0;
              if (mayRun) statements.push_back(next);
              if (maySkip) statements.push_back(block.Next(i + 2));
              break;
            }
            case Keyword::Score:
            case Keyword::Say:
            case Keyword::Wait:
            case Keyword::None:
              statements.push_back(next);
              break;
          }
        }
      }
    }
  }

  // The rooms some play reaches: every state's room, or at the limit every room reached with
  // the item tests going both ways, which also tells whether a WIN can run at all.
  void ReportUnusedRoomsAndNoWin() {
    std::vector<char> reached(rooms_.size(), 0);
    bool winAnyWay = result_.winReachable;
    if (result_.limitHit) ReachAnyWay(states_[0].room, reached, winAnyWay);
    for (size_t r = 0; r < rooms_.size(); ++r) {
      if (reached[r] || entered_[r]) continue;
      Diagnostic d;
      d.place = {rooms_[r]->file, 0};
      d.name = "unused-room";
      d.message = "no play from the first room ever reaches the room '" + rooms_[r]->id + "'";
      reporter_.Report(std::move(d));
    }
    if (winAnyWay) return;
    bool anyWin = false;
    for (const SourceFile& file : game_.files) {
      for (const Field& field : file.fields) anyWin |= KeywordOf(field.text) == Keyword::Win;
    }
    Diagnostic d;
    d.place = game_.firstRoomPlace;
    d.name = "no-win";
    d.severity = anyWin ? Severity::Error : Severity::Warning;
    d.message = anyWin ? "no sequence of commands from the first room reaches a WIN"
                       : "the game has no WIN at all: it cannot be won";
    reporter_.Report(std::move(d));
  }

  void ReportLimit() {
    Diagnostic d;
    d.place = game_.firstRoomPlace;
    d.name = "exploration-limit";
    d.severity = Severity::Note;
    if (result_.graphDropped) {
      d.message = "all " + std::to_string(states_.size()) +
                  " states were explored, but their graph did not fit in --max-memory: no-win, "
                  "unused-room and the walkthrough are exact; dead ends, stuck states and the "
                  "score were not checked";
    } else {
      d.message = std::string("the exploration stopped at ") +
                  (memoryHit_ ? "the --max-memory limit" : "the --max-states limit") + " after " +
                  std::to_string(states_.size()) +
                  " states: no-win and unused-room hold for every way the items can go, and a "
                  "walkthrough found is the shortest; dead ends, stuck states, the score and "
                  "never-shown were checked only within what was explored, and not reported";
    }
    reporter_.Report(std::move(d));
  }

  // Which states can still be won, against the edges: a restart is not a way on.
  void FindWinnableStates() {
    const size_t count = states_.size();
    std::vector<int32_t> incomingStart(count + 1, 0), incoming;
    for (const Edge& edge : edges_) {
      if (edge.ending == Ending::None && edge.target >= 0) ++incomingStart[size_t(edge.target) + 1];
    }
    for (size_t s = 0; s < count; ++s) incomingStart[s + 1] += incomingStart[s];
    incoming.resize(size_t(incomingStart[count]));
    std::vector<int32_t> fill(incomingStart.begin(), incomingStart.end() - 1);
    canWin_.assign(count, 0);
    std::deque<int32_t> work;
    for (size_t s = 0; s < count; ++s) {
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.ending == Ending::None && edge.target >= 0) {
          incoming[size_t(fill[size_t(edge.target)]++)] = int32_t(s);
        }
        if (edge.ending == Ending::Win && !canWin_[s]) {
          canWin_[s] = 1;
          work.push_back(int32_t(s));
        }
      }
    }
    while (!work.empty()) {
      const int32_t s = work.front();
      work.pop_front();
      for (int32_t i = incomingStart[size_t(s)]; i < incomingStart[size_t(s) + 1]; ++i) {
        const int32_t from = incoming[size_t(i)];
        if (!canWin_[size_t(from)]) {
          canWin_[size_t(from)] = 1;
          work.push_back(from);
        }
      }
    }
  }

  bool IsStuck(size_t s) const {
    for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
      const Edge& edge = edges_[size_t(e)];
      if (edge.ending != Ending::None || edge.target != int32_t(s)) return false;
    }
    return true;
  }

  void ReportStuck(int32_t s, int32_t from, int32_t command) {
    const int32_t room = states_[size_t(s)].room;
    if (!stuckRooms_.insert(room).second) return;
    Diagnostic d;
    d.place = RoomPlace(room);
    d.name = "stuck";
    d.message = "in the room '" + rooms_[size_t(room)]->id +
                "' no command changes anything (only QUIT or LOAD lead on)";
    if (from >= 0) {
      std::vector<std::string> path = PathTo(from);
      path.push_back(CommandOf(from, command).typed);
      d.notes.push_back(
          {BlockPlace(from, command), "the command that leads there; the way: " + PathText(path)});
    } else {
      d.notes.push_back({d.place, "shortest way there: " + PathText(PathTo(s))});
    }
    reporter_.Report(std::move(d));
  }

  void ReportDeadEndsAndStuckStates() {
    const size_t count = states_.size();
    if (!result_.winReachable) {
      for (size_t s = 0; s < count; ++s) {
        if (IsStuck(s)) ReportStuck(int32_t(s), -1, -1);
      }
      return;
    }
    std::set<std::pair<const SourceFile*, uint64_t>> reported;
    for (size_t s = 0; s < count; ++s) {
      if (!canWin_[s]) continue;
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.ending != Ending::None || edge.target < 0 || canWin_[size_t(edge.target)]) {
          continue;
        }
        if (IsStuck(size_t(edge.target))) {
          ReportStuck(edge.target, int32_t(s), int32_t(edge.command));
          continue;
        }
        const Place place = BlockPlace(int32_t(s), int32_t(edge.command));
        if (!reported.insert({place.file, place.offset}).second) continue;
        std::vector<std::string> path = PathTo(int32_t(s));
        path.push_back(CommandOf(int32_t(s), int32_t(edge.command)).typed);
        Diagnostic d;
        d.place = place;
        d.name = "dead-end";
        d.message = "after this command the game can no longer be won";
        d.notes.push_back({place, "shortest way there: " + PathText(path)});
        reporter_.Report(std::move(d));
      }
    }
  }

  // Tarjan's strongly connected components over the edges that lead to a state, restarts
  // included, without recursion.
  std::vector<int32_t> Components(int32_t& components, bool withRestarts) const {
    const size_t count = states_.size();
    std::vector<int32_t> component(count, -1), low(count), order(count, -1), stack;
    std::vector<char> onStack(count, 0);
    int32_t counter = 0;
    components = 0;
    std::vector<std::pair<int32_t, int32_t>> call;  // state and its next edge
    for (size_t root = 0; root < count; ++root) {
      if (order[root] >= 0) continue;
      call.push_back({int32_t(root), edgeStart_[root]});
      order[root] = low[root] = counter++;
      stack.push_back(int32_t(root));
      onStack[root] = 1;
      while (!call.empty()) {
        auto& [v, next] = call.back();
        if (next < edgeStart_[size_t(v) + 1]) {
          const Edge& edge = edges_[size_t(next++)];
          const int32_t w = edge.target;
          if (w < 0 || (!withRestarts && edge.ending == Ending::Lose)) continue;
          if (order[size_t(w)] < 0) {
            order[size_t(w)] = low[size_t(w)] = counter++;
            stack.push_back(w);
            onStack[size_t(w)] = 1;
            call.push_back({w, edgeStart_[size_t(w)]});
          } else if (onStack[size_t(w)]) {
            low[size_t(v)] = std::min(low[size_t(v)], order[size_t(w)]);
          }
          continue;
        }
        const int32_t done = v;
        call.pop_back();
        if (!call.empty()) {
          const int32_t up = call.back().first;
          low[size_t(up)] = std::min(low[size_t(up)], low[size_t(done)]);
        }
        if (low[size_t(done)] == order[size_t(done)]) {
          int32_t w;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[size_t(w)] = 0;
            component[size_t(w)] = components;
          } while (w != done);
          ++components;
        }
      }
    }
    return component;
  }

  // The file the player names when the score overflows in a command.
  std::string FileNamedAt(int32_t s, int32_t c) const {
    const Command& command = CommandOf(s, c);
    if (command.global) return "ACT.VEX";
    return rooms_[size_t(states_[size_t(s)].room)]->id + ".RM";
  }

  void ReportScore() {
    const size_t count = states_.size();
    int32_t components = 0;
    const std::vector<int32_t> component = Components(components, false);
    bool unbounded = false;
    std::set<std::pair<const SourceFile*, uint64_t>> reported;
    for (size_t s = 0; s < count; ++s) {
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.target < 0 || edge.score <= 0 || edge.ending != Ending::None) continue;
        if (component[size_t(edge.target)] != component[s]) continue;
        unbounded = true;
        const int32_t command = int32_t(edge.command);
        const Step step = RunCommand(states_[s], CommandOf(int32_t(s), command));
        const Place block = BlockPlace(int32_t(s), command);
        const Place place = step.firstScore.file != nullptr ? step.firstScore : block;
        if (!reported.insert({place.file, place.offset}).second) continue;
        const std::string typed = CommandOf(int32_t(s), command).typed;
        Diagnostic d;
        d.place = place;
        d.name = "score";
        d.message =
            "these points can be scored again and again: the score has no upper limit, "
            "and once it passes 32767 the program ends with \"" +
            FileNamedAt(int32_t(s), command) + " file corrupted or not found.\"";
        d.notes.push_back({block, "repeat '" + typed + "' after " + PathText(PathTo(int32_t(s)))});
        reporter_.Report(std::move(d));
      }
    }
    if (!unbounded) unbounded = ReportRestartPump();
    if (!unbounded) ReportScoreRange(component, components);
  }

  // A LOSE answered Y starts the game again with the score kept: points scored on the way to
  // it can be scored again after every restart. One report, at the LOSE.
  bool ReportRestartPump() {
    bool anyRestart = false;
    for (const Edge& edge : edges_) anyRestart = anyRestart || edge.ending == Ending::Lose;
    if (!anyRestart) return false;
    int32_t components = 0;
    const std::vector<int32_t> component = Components(components, true);
    const size_t count = states_.size();
    int32_t loseFrom = -1, loseCommand = -1, scoreFrom = -1, scoreCommand = -1;
    for (size_t s = 0; s < count; ++s) {
      if (component[s] != component[0]) continue;
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.ending == Ending::Lose && loseFrom < 0) {
          loseFrom = int32_t(s);
          loseCommand = int32_t(edge.command);
        }
        if (edge.target >= 0 && edge.score > 0 && component[size_t(edge.target)] == component[s] &&
            scoreFrom < 0) {
          scoreFrom = int32_t(s);
          scoreCommand = int32_t(edge.command);
        }
      }
    }
    if (loseFrom < 0 || scoreFrom < 0) return false;
    const Step lose = RunCommand(states_[size_t(loseFrom)], CommandOf(loseFrom, loseCommand));
    const Step points = RunCommand(states_[size_t(scoreFrom)], CommandOf(scoreFrom, scoreCommand));
    std::vector<std::string> path = PathTo(loseFrom);
    path.push_back(CommandOf(loseFrom, loseCommand).typed);
    Diagnostic d;
    d.place =
        lose.endingPlace.file != nullptr ? lose.endingPlace : BlockPlace(loseFrom, loseCommand);
    d.name = "score";
    d.severity = Severity::Note;
    d.message =
        "answered Y, this LOSE starts the game again with the score kept: the points on "
        "the way here can be scored again after every restart, without limit, and once "
        "the score passes 32767 the program ends with \"" +
        FileNamedAt(scoreFrom, scoreCommand) + " file corrupted or not found.\"";
    d.notes.push_back({points.firstScore.file != nullptr ? points.firstScore
                                                         : BlockPlace(scoreFrom, scoreCommand),
                       "points scored again after a restart"});
    d.notes.push_back({d.place, "the way here: " + PathText(path)});
    reporter_.Report(std::move(d));
    return true;
  }

  // The most points on any way, and the best score at a win; components are finished in
  // reverse topological order, so a state's best is known once every component after it is.
  void ReportScoreRange(const std::vector<int32_t>& component, int32_t components) {
    const size_t count = states_.size();
    std::vector<long> best(count, 0);
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(components));
    for (size_t s = 0; s < count; ++s) members[size_t(component[s])].push_back(int32_t(s));
    for (int32_t c = 0; c < components; ++c) {
      long out = 0;
      for (int32_t s : members[size_t(c)]) {
        for (int32_t e = edgeStart_[size_t(s)]; e < edgeStart_[size_t(s) + 1]; ++e) {
          const Edge& edge = edges_[size_t(e)];
          if (edge.target >= 0 && component[size_t(edge.target)] != c) {
            out = std::max(out, edge.score + best[size_t(edge.target)]);
          } else if (edge.target < 0) {
            out = std::max(out, long(edge.score));
          }
        }
      }
      for (int32_t s : members[size_t(c)]) best[size_t(s)] = out;
    }
    long bestWin = LONG_MIN;
    std::vector<long> gained(count, LONG_MIN);
    gained[0] = 0;
    for (int32_t c = components; c-- > 0;) {
      // Inside a component the points cannot grow: every member is reached with the best.
      long entry = LONG_MIN;
      for (int32_t s : members[size_t(c)]) entry = std::max(entry, gained[size_t(s)]);
      for (int32_t s : members[size_t(c)]) gained[size_t(s)] = entry;
      for (int32_t s : members[size_t(c)]) {
        if (gained[size_t(s)] == LONG_MIN) continue;
        for (int32_t e = edgeStart_[size_t(s)]; e < edgeStart_[size_t(s) + 1]; ++e) {
          const Edge& edge = edges_[size_t(e)];
          const long total = gained[size_t(s)] + edge.score;
          if (edge.ending == Ending::Win) {
            bestWin = std::max(bestWin, total);
          } else if (edge.target >= 0 && component[size_t(edge.target)] != c) {
            gained[size_t(edge.target)] = std::max(gained[size_t(edge.target)], total);
          }
        }
      }
    }
    const long most = best[0];
    Place maximumPlace = game_.firstRoomPlace;
    if (game_.header != nullptr) {
      size_t seen = 0;
      for (const Field& field : game_.header->fields) {
        if (!field.comment && ++seen == 5) maximumPlace = {game_.header, field.offset};
      }
    }
    auto report = [&](Severity severity, const std::string& message) {
      Diagnostic d;
      d.place = maximumPlace;
      d.name = "score";
      d.severity = severity;
      d.message = message;
      reporter_.Report(std::move(d));
    };
    if (most > 32767) {
      report(Severity::Error, "the score can pass 32767, which ends the game with an overflow");
    } else if (most > game_.maximumPoints) {
      report(Severity::Warning, "the score can reach " + std::to_string(most) +
                                    ", more than the maximum points " +
                                    std::to_string(game_.maximumPoints));
    } else if (bestWin != LONG_MIN && bestWin < game_.maximumPoints) {
      report(Severity::Warning, "the maximum points " + std::to_string(game_.maximumPoints) +
                                    " cannot be reached: the best winning score is " +
                                    std::to_string(bestWin));
    }
  }

  // Conditionals that went the same way in every reachable visit.
  void ReportConditionals() {
    for (const FileCode& code : codes_) {
      for (size_t i = 0; i < code.ways.size(); ++i) {
        const uint8_t ways = code.ways[i];
        if (ways == 0 || ways == 3) continue;
        Diagnostic d;
        d.place = PlaceOfField(*code.file, i);
        d.name = "never-shown";
        d.message = ways == 1 ? "this test skips the next field in every reachable visit"
                              : "this test never skips the next field in any reachable visit";
        reporter_.Report(std::move(d));
      }
    }
  }

  const Game& game_;
  Reporter& reporter_;
  const ExplorationLimits limits_;
  ExplorationResult result_;

  std::vector<const Room*> rooms_;            // by index
  std::map<std::string, int32_t> roomIndex_;  // by identifier
  std::vector<int32_t> roomCode_;             // by room index
  std::vector<FileCode> codes_;
  std::map<const SourceFile*, int32_t> codeIndex_;
  int32_t globalCode_ = -1;
  std::map<std::string, std::vector<std::string>> readBack_;
  std::map<std::string, int32_t> itemBit_;  // the relevant items, as read back
  std::vector<uint64_t> rewrite_;           // by bit: what a removal's copy makes of the item
  bool itemsKeepTheirNames_ = true;
  std::map<std::pair<int32_t, uint32_t>, bool> inert_;
  std::vector<std::vector<Command>> commands_;  // by room index
  std::vector<char> entered_;  // by room index: the rooms some entry rendered, "%P" rooms too

  std::vector<State> chain_;  // the rooms of one entry's "%P" moves
  std::vector<EndlessMove> endless_;
  std::set<std::vector<std::pair<int32_t, uint32_t>>> endlessSeen_;
  size_t reportedEndless_ = 0;
  int32_t currentState_ = -1, currentCommand_ = -1;
  int startKeyWaits_ = 0;

  std::vector<State> states_;
  std::vector<Step> steps_;  // one state's commands, run before their states are looked up
  std::vector<int32_t> parent_, parentCommand_;
  StateTable table_;
  std::vector<Edge> edges_;
  std::vector<int32_t> edgeStart_;  // by state: its first edge; one more at the end
  bool keepEdges_ = true;
  bool stopped_ = false;
  bool memoryHit_ = false;
  int32_t winFrom_ = -1, winCommand_ = -1;
  std::vector<char> canWin_;
  std::set<int32_t> stuckRooms_;
};

}  // namespace

ExplorationResult Explore(const Game& game, Reporter& reporter, const ExplorationLimits& limits) {
  return Explorer(game, reporter, limits).Run();
}

}  // namespace lorvex::check
