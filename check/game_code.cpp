#include "check/game_code.h"

#include <algorithm>

#include "check/in_process_play.h"
#include "files/numbers.h"

namespace lorvex::check {

namespace {
constexpr int32_t kNoJump = -2;  // Render: the description ended without a "%P"
}  // namespace

bool GameCode::Prepare() {
  IndexRooms();
  if (!PrepareItems()) return false;
  DecodeFields();
  PrepareCommands();
  return true;
}

void GameCode::IndexRooms() {
  for (const auto& [id, room] : game_.rooms) {
    if (room.file == nullptr) continue;
    roomIndex_[id] = int32_t(rooms.size());
    rooms.push_back(&room);
    roomCode.push_back(CodeOf(*room.file));
  }
  if (game_.actions != nullptr) globalCode_ = CodeOf(*game_.actions);
  entered.assign(rooms.size(), 0);
}

int32_t GameCode::CodeOf(const SourceFile& file) {
  const auto [it, inserted] = codeIndex_.emplace(&file, int32_t(codes.size()));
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
    codes.push_back(std::move(code));
  }
  return it->second;
}

int32_t GameCode::RoomOf(const std::string& id) const {
  const auto found = roomIndex_.find(id);
  return found == roomIndex_.end() ? -1 : found->second;
}

// The fields an item name comes back as from the inventory file, asked of the player's own
// reader once per name.
const std::vector<std::string>& GameCode::ReadBack(const std::string& name) {
  auto found = readBack_.find(name);
  if (found == readBack_.end()) found = readBack_.emplace(name, InventoryFieldsOf(name)).first;
  return found->second;
}

// Where descriptions are: from each "&DESC" to its "%H" or the end of the file.
template <typename Visit>
void GameCode::ForEachDescriptionField(const FileCode& code, Visit visit) const {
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
bool GameCode::PrepareItems() {
  std::set<std::string> given, tested;
  auto gives = [&](const std::string& name) {
    for (const std::string& atom : ReadBack(name)) given.insert(atom);
  };
  auto statements = [&](const SourceFile& file, size_t from) {
    for (size_t i = from; i < file.fields.size(); ++i) {
      if (file.fields[i].comment) continue;
      const std::string& text = file.fields[i].text;
      const Statement keyword = StatementOf(text);
      if (keyword == Statement::Item) gives(ArgumentOf(text));
      if (keyword == Statement::Item || keyword == Statement::RemoveItem ||
          keyword == Statement::CheckItem) {
        tested.insert(ArgumentOf(text));
      }
    }
  };
  for (size_t r = 0; r < rooms.size(); ++r) {
    ForEachDescriptionField(codes[size_t(roomCode[r])], [&](const std::string& text) {
      const Marker marker = MarkerOf(text);
      if (marker == Marker::Give) gives(MarkerArgument(text));
      if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
        tested.insert(MarkerArgument(text));
      }
    });
    if (rooms[r]->actionStart) statements(*rooms[r]->file, *rooms[r]->actionStart + 1);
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

int32_t GameCode::BitOf(const std::string& name) const {
  const auto found = itemBit_.find(name);
  return found == itemBit_.end() ? -1 : found->second;
}

uint64_t GameCode::BitsOf(const std::vector<std::string>& atoms) const {
  uint64_t bits = 0;
  for (const std::string& atom : atoms) {
    if (const int32_t bit = BitOf(atom); bit >= 0) bits |= uint64_t(1) << bit;
  }
  return bits;
}

void GameCode::DecodeFields() {
  for (FileCode& code : codes) {
    const SourceFile& file = *code.file;
    code.fields.resize(file.fields.size());
    for (size_t i = 0; i < file.fields.size(); ++i) {
      if (file.fields[i].comment) continue;
      const std::string& text = file.fields[i].text;
      Decoded& d = code.fields[i];
      const DecodedStatement statement = DecodeStatement(text);
      d.keyword = statement.statement;
      const std::string argument(statement.argument);
      switch (d.keyword) {
        case Statement::Goto:
          d.statementRoom = RoomOf(argument);
          break;
        case Statement::Score:
          d.score = ParseNumber(argument).value;
          break;
        case Statement::Item:
          d.statementTest = BitOf(argument);
          d.statementGives = BitsOf(ReadBack(argument));
          break;
        case Statement::RemoveItem:
          d.statementTest = BitOf(argument);
          break;
        case Statement::CheckItem: {
          d.statementTest = BitOf(argument);
          const double value = ParseNumber(statement.condition).value;
          d.condition = value == 1 ? 1 : value == 0 ? 0 : -1;
          break;
        }
        case Statement::None:
        case Statement::End:
        case Statement::Say:
        case Statement::Wait:
        case Statement::Lose:
        case Statement::Win:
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
bool GameCode::Inert(int32_t codeIndex, uint32_t blockField) {
  const auto [it, inserted] = inert_.emplace(std::make_pair(codeIndex, blockField), true);
  if (!inserted) return it->second;
  const FileCode& code = codes[size_t(codeIndex)];
  for (size_t i = code.Next(blockField + 1); i < code.size(); i = code.Next(i + 1)) {
    const Statement keyword = code.fields[i].keyword;
    if (keyword == Statement::End) break;
    if (keyword != Statement::Say && keyword != Statement::Wait && keyword != Statement::None) {
      it->second = false;
      break;
    }
  }
  return it->second;
}

// The commands each room answers with something that may change the state: LOOK where the
// description gives, moves on or is one of several, then its own blocks and the global ones.
void GameCode::PrepareCommands() {
  commands.resize(rooms.size());
  for (size_t r = 0; r < rooms.size(); ++r) {
    const Room& room = *rooms[r];
    const FileCode& code = codes[size_t(roomCode[r])];
    // With several descriptions, where the room file was left decides what LOOK shows: every
    // command may then change that.
    const bool manyDescriptions = code.descs.size() > 1;
    bool lookChanges = manyDescriptions;
    ForEachDescriptionField(code, [&](const std::string& text) {
      const Marker marker = MarkerOf(text);
      lookChanges = lookChanges || marker == Marker::Give || marker == Marker::Jump;
    });
    if (lookChanges) commands[r].push_back({"look", -1, 0, false});
    if (!room.actionStart) continue;
    std::set<std::string> names;
    auto add = [&](const Block& block, int32_t codeIndex, bool global) {
      const std::string typed = TypedCommandFor(block.name);
      if (typed.empty() || !names.insert(block.name).second) return;
      if (!manyDescriptions && Inert(codeIndex, uint32_t(block.field))) return;
      commands[r].push_back({typed, codeIndex, uint32_t(block.field), global});
    };
    for (const Block& block : room.blocks) add(block, roomCode[r], false);
    if (game_.actions == nullptr) continue;
    for (const Block& block : game_.globalBlocks) add(block, globalCode_, true);
  }
}

bool GameCode::Has(const State& state, int32_t bit) const {
  return bit >= 0 && (state.items >> bit & 1) != 0;
}

// Takes an item away as the player's removal does: every other item is written again as a
// line, which may bring it back under other names.
void GameCode::Take(State& state, int32_t bit) const {
  state.items &= ~(uint64_t(1) << bit);
  if (itemsKeepTheirNames_) return;
  uint64_t kept = 0;
  for (uint64_t left = state.items; left != 0; left &= left - 1) {
    kept |= rewrite_[size_t(__builtin_ctzll(left))];
  }
  state.items = kept;
}

// Shows the description "&DESC" number `which` of a room file; gives the room a "%P" moves on
// to (-1 for one without a file) or kNoJump.
int32_t GameCode::Render(Step& step, int32_t codeIndex, uint32_t which) {
  FileCode& code = codes[size_t(codeIndex)];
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
void GameCode::Enter(Step& step, int32_t room) {
  chain_.clear();
  for (;;) {
    if (room < 0) {
      step.ending = Ending::Broken;
      return;
    }
    step.next.room = room;
    step.next.look = 0;
    entered[size_t(room)] = 1;
    const int32_t codeIndex = roomCode[size_t(room)];
    if (codes[size_t(codeIndex)].descs.empty()) return;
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

void GameCode::RecordEndless(size_t from) {
  EndlessMove move;
  for (size_t c = from; c < chain_.size(); ++c) {
    const int32_t room = chain_[c].room;
    const FileCode& code = codes[size_t(roomCode[size_t(room)])];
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
  move.fromState = currentState;
  move.command = currentCommand;
  endless.push_back(std::move(move));
}

void GameCode::Look(Step& step) {
  const int32_t codeIndex = roomCode[size_t(step.next.room)];
  if (codes[size_t(codeIndex)].descs.empty()) return;
  const int32_t jump = Render(step, codeIndex, step.next.look);
  if (jump != kNoJump) Enter(step, jump);
}

// Runs a block from its "@" field, as the player's statement loop does.
void GameCode::RunBlock(Step& step, const TypedCommand& command) {
  FileCode& code = codes[size_t(command.code)];
  const size_t n = code.size();
  bool skipWhenCarried = false;
  double score = 0;
  // Where the room file is left: after the END; a global block's search read it to its end.
  size_t leftAt = n;
  for (size_t i = code.Next(command.blockField + 1); i < n;) {
    const Decoded& d = code.fields[i];
    size_t next = code.Next(i + 1);
    switch (d.keyword) {
      case Statement::End:
        leftAt = i + 1;
        next = n;
        break;
      case Statement::Goto:
        step.score = score;
        Enter(step, d.statementRoom);
        return;
      case Statement::Score:
        if (d.score > 0 && step.firstScore.file == nullptr) {
          step.firstScore = {code.file, code.file->fields[i].offset};
        }
        score += d.score;
        break;
      case Statement::Item: {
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
      case Statement::RemoveItem:
        if (Has(step.next, d.statementTest)) {
          Take(step.next, d.statementTest);
          next = next < n ? code.Next(next + 1) : n;
        }
        break;
      case Statement::Wait:
        ++step.keyWaits;
        break;
      case Statement::CheckItem: {
        if (d.condition == 1) skipWhenCarried = false;
        if (d.condition == 0) skipWhenCarried = true;
        const bool carried = Has(step.next, d.statementTest);
        const bool skip = skipWhenCarried ? carried : !carried;
        Note(code, i, skip);
        if (skip) next = code.Next(i + 2);
        break;
      }
      case Statement::Lose:
      case Statement::Win:
        step.score = score;
        step.ending = d.keyword == Statement::Win ? Ending::Win : Ending::Lose;
        step.endingPlace = {code.file, code.file->fields[i].offset};
        return;
      case Statement::Say:
      case Statement::None:
        break;
    }
    i = next;
  }
  step.score = score;
  step.next.look = command.global || leftAt >= n ? 0 : code.LookFrom(leftAt);
}

Step GameCode::RunCommand(const State& here, const TypedCommand& command) {
  Step step;
  step.next = here;
  if (command.code < 0) {
    Look(step);
  } else {
    RunBlock(step, command);
  }
  return step;
}

// With every item test going both ways: the rooms a player could reach, and whether a WIN
// could run. Each field is looked at once per room.
void GameCode::ReachAnyWay(int32_t startRoom, std::vector<char>& reached, bool& win) const {
  std::vector<int32_t> work{startRoom};
  reached.assign(rooms.size(), 0);
  reached[size_t(startRoom)] = 1;
  auto enter = [&](int32_t room) {
    if (room >= 0 && !reached[size_t(room)]) {
      reached[size_t(room)] = 1;
      work.push_back(room);
    }
  };
  while (!work.empty()) {
    const int32_t r = work.back();
    work.pop_back();
    DescriptionsAnyWay(codes[size_t(roomCode[size_t(r)])], enter);
    for (const TypedCommand& command : commands[size_t(r)]) {
      if (command.code >= 0) BlockAnyWay(command, enter, win);
    }
  }
}

// The rooms every description of a room file moves on to by %P, tests going both ways.
template <typename EnterRoom>
void GameCode::DescriptionsAnyWay(const FileCode& room, EnterRoom& enter) const {
  std::vector<size_t> fields;
  std::vector<char> seen(room.size() + 2, 0);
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
}

// The rooms a block's GOTOs lead to, and whether its WIN can run, tests going both ways.
template <typename EnterRoom>
void GameCode::BlockAnyWay(const TypedCommand& command, EnterRoom& enter, bool& win) const {
  const FileCode& block = codes[size_t(command.code)];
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
      case Statement::End:
      case Statement::Lose:
        break;
      case Statement::Win:
        win = true;
        break;
      case Statement::Goto:
        enter(d.statementRoom);
        break;
      case Statement::Item: {
        if (next < n) statements.push_back(block.Next(next + 1));
        const size_t printed = block.Next(i + 2);
        if (printed < n) statements.push_back(block.Next(printed + 1));
        break;
      }
      case Statement::RemoveItem:
        statements.push_back(next);
        if (next < n && d.statementTest >= 0) statements.push_back(block.Next(next + 1));
        break;
      case Statement::CheckItem: {
        const bool canCarry = d.statementTest >= 0;
        // Never carried: a condition that skips when not carried always skips; one of
        // value 0 never does; a kept condition may do either.
        if (canCarry || d.condition != 1) statements.push_back(next);
        if (canCarry || d.condition != 0) statements.push_back(block.Next(i + 2));
        break;
      }
      case Statement::Score:
      case Statement::Say:
      case Statement::Wait:
      case Statement::None:
        statements.push_back(next);
        break;
    }
  }
}

}  // namespace lorvex::check
