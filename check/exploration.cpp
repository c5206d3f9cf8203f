// The state exploration. A command is run on a state by an interpreter that follows the player's
// statement loop and description markup field by field over the fields the checker read; only
// the room and the relevant items matter for where a command leads. The score is left out of the
// state and computed over the state graph afterwards.
#include "check/exploration.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "check/statements.h"
#include "files/field_reader.h"
#include "files/numbers.h"

namespace lorvex::check {

namespace {

constexpr int kMostItems = 64;
constexpr int kMostJumpsPerEntry = 10'000;

struct State {
  int room = -1;
  uint64_t items = 0;
  bool operator==(const State& other) const { return room == other.room && items == other.items; }
};

struct StateHash {
  size_t operator()(const State& s) const {
    return std::hash<uint64_t>()(s.items * 0x9E3779B97F4A7C15ull ^ uint64_t(s.room));
  }
};

enum class Ending { None, Win, Lose, Broken };

// What one command (or a room entry) did.
struct Step {
  State next;
  Ending ending = Ending::None;
  int scoreDelta = 0;
  int keyWaits = 0;
  Place firstScore;  // the first SCORE that added points, for the reports
  bool changed = false;
};

// Where a conditional stood and which ways it went: bit 1 skipped, bit 2 did not.
using ConditionalKey = std::pair<const SourceFile*, size_t>;

struct Explorer {
  const Game& game;
  Reporter& reporter;
  std::vector<const Room*> rooms;        // by index
  std::map<std::string, int> roomIndex;  // by identifier
  std::map<std::string, int> itemBit;    // the relevant items
  std::map<ConditionalKey, int> conditionals;
  std::vector<char> entered;  // by room index: the rooms some entry rendered, "%P" rooms too

  Explorer(const Game& g, Reporter& r) : game(g), reporter(r) {}

  bool Has(const State& state, const std::string& item) const {
    const auto it = itemBit.find(item);
    return it != itemBit.end() && (state.items >> it->second & 1) != 0;
  }
  void Give(State& state, const std::string& item) const {
    const auto it = itemBit.find(item);
    if (it != itemBit.end()) state.items |= uint64_t(1) << it->second;
  }
  void Take(State& state, const std::string& item) const {
    const auto it = itemBit.find(item);
    if (it != itemBit.end()) state.items &= ~(uint64_t(1) << it->second);
  }
  void Note(const SourceFile& file, size_t index, bool skipped) {
    conditionals[{&file, index}] |= skipped ? 1 : 2;
  }

  // Renders the description of the room in step.next, following "%P" jumps.
  void Enter(Step& step, const std::string& roomId) {
    std::string id = roomId;
    for (int jumps = 0; jumps < kMostJumpsPerEntry; ++jumps) {
      const auto found = roomIndex.find(id);
      if (found == roomIndex.end()) {
        step.ending = Ending::Broken;
        return;
      }
      step.next.room = found->second;
      step.changed = true;
      entered.resize(rooms.size(), 0);
      entered[size_t(found->second)] = 1;
      const Room& room = *rooms[size_t(found->second)];
      if (!room.descStart) return;
      const SourceFile& file = *room.file;
      bool jumped = false;
      for (size_t i = file.NextStatement(*room.descStart + 1); i < file.fields.size();
           i = file.NextStatement(i + 1)) {
        const std::string& text = file.fields[i].text;
        const Marker marker = MarkerOf(text);
        if (marker == Marker::End) break;
        if (marker == Marker::Jump) {
          ++step.keyWaits;
          id = MarkerArgument(text);
          jumped = true;
          break;
        }
        if (marker == Marker::Pause) ++step.keyWaits;
        if (marker == Marker::Give) Give(step.next, MarkerArgument(text));
        if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
          const bool carried = Has(step.next, MarkerArgument(text));
          const bool skip = marker == Marker::IfCarried ? carried : !carried;
          Note(file, i, skip);
          if (skip) ++i;  // the very next field, comment or not
        }
      }
      if (!jumped) return;
    }
    step.ending = Ending::Broken;  // "%P" rooms that send the player round for ever
  }

  // Runs a block from its "@" field.
  void Run(Step& step, const SourceFile& file, size_t blockField) {
    const size_t n = file.fields.size();
    bool skipWhenCarried = false;
    double score = 0;
    for (size_t i = file.NextStatement(blockField + 1); i < n;) {
      const std::string& text = file.fields[i].text;
      const Keyword keyword = KeywordOf(text);
      size_t next = file.NextStatement(i + 1);
      switch (keyword) {
        case Keyword::End:
          step.scoreDelta = int(std::nearbyint(score));
          return;
        case Keyword::Goto:
          step.scoreDelta = int(std::nearbyint(score));
          Enter(step, ArgumentFrom(text, 6));
          return;
        case Keyword::Score: {
          const ParsedNumber added = ParseNumber(ArgumentFrom(text, 7));
          if (added.value > 0 && step.firstScore.file == nullptr) {
            step.firstScore = {&file, file.fields[i].offset};
          }
          score += added.value;
          break;
        }
        case Keyword::Item: {
          const std::string item = ArgumentFrom(text, 6);
          if (!Has(step.next, item)) {
            Give(step.next, item);
            step.changed = step.changed || itemBit.count(item) != 0;
            const size_t printed = next;
            next = printed < n ? file.NextStatement(printed + 1) : n;
          } else {
            const size_t printed = file.NextStatement(i + 2);
            next = printed < n ? file.NextStatement(printed + 1) : n;
          }
          break;
        }
        case Keyword::RmItem: {
          const std::string item = ArgumentFrom(text, 8);
          if (Has(step.next, item)) {
            Take(step.next, item);
            step.changed = true;
            next = next < n ? file.NextStatement(next + 1) : n;
          }
          break;
        }
        case Keyword::Wait:
          ++step.keyWaits;
          break;
        case Keyword::ChkItem: {
          const char condition = text.size() >= 9 ? text[8] : ' ';
          if (condition == '1') {
            skipWhenCarried = false;
          } else if (condition < '2' || condition > '9') {
            skipWhenCarried = true;
          }
          const bool carried = Has(step.next, ArgumentFrom(text, 11));
          const bool skip = skipWhenCarried ? carried : !carried;
          Note(file, i, skip);
          if (skip) next = file.NextStatement(i + 2);
          break;
        }
        case Keyword::Lose:
        case Keyword::Win:
          step.scoreDelta = int(std::nearbyint(score));
          step.ending = keyword == Keyword::Win ? Ending::Win : Ending::Lose;
          step.changed = true;
          return;
        case Keyword::Say:
        case Keyword::None:
          break;
      }
      i = next;
    }
    step.scoreDelta = int(std::nearbyint(score));
  }

  // With every item test going both ways: the rooms a player could reach from a room's
  // description and commands, and whether a WIN could run. Each field is looked at once per run.
  void ReachAnyWay(int startRoom, std::vector<char>& reached, bool& win) const {
    std::vector<int> rooms{startRoom};
    reached.assign(this->rooms.size(), 0);
    reached[size_t(startRoom)] = 1;
    auto enter = [&](const std::string& id) {
      const auto found = roomIndex.find(id);
      if (found != roomIndex.end() && !reached[size_t(found->second)]) {
        reached[size_t(found->second)] = 1;
        rooms.push_back(found->second);
      }
    };
    while (!rooms.empty()) {
      const int r = rooms.back();
      rooms.pop_back();
      const Room& room = *this->rooms[size_t(r)];
      const SourceFile& file = *room.file;
      if (room.descStart) {
        std::vector<size_t> work{file.NextStatement(*room.descStart + 1)};
        std::vector<char> seen(file.fields.size() + 2, 0);
        while (!work.empty()) {
          const size_t i = work.back();
          work.pop_back();
          if (i >= file.fields.size() || seen[i]) continue;
          seen[i] = 1;
          const std::string& text = file.fields[i].text;
          const Marker marker = MarkerOf(text);
          if (marker == Marker::End) continue;
          if (marker == Marker::Jump) {
            enter(MarkerArgument(text));
            continue;
          }
          // An item that nothing gives is never carried: its test goes one way only.
          const bool canCarry = itemBit.count(MarkerArgument(text)) != 0;
          if (marker != Marker::IfNotCarried || canCarry) work.push_back(file.NextStatement(i + 1));
          if ((marker == Marker::IfCarried && canCarry) || marker == Marker::IfNotCarried) {
            work.push_back(file.NextStatement(i + 2));
          }
        }
      }
      for (const Command& command : commands[size_t(r)]) {
        if (command.file == nullptr) continue;
        const SourceFile& block = *command.file;
        const size_t n = block.fields.size();
        std::vector<size_t> work{block.NextStatement(command.blockField + 1)};
        std::vector<char> seen(n + 2, 0);
        while (!work.empty()) {
          const size_t i = work.back();
          work.pop_back();
          if (i >= n || seen[i]) continue;
          seen[i] = 1;
          const std::string& text = block.fields[i].text;
          const size_t next = block.NextStatement(i + 1);
          switch (KeywordOf(text)) {
            case Keyword::End:
            case Keyword::Lose:
              break;
            case Keyword::Win:
              win = true;
              break;
            case Keyword::Goto:
              enter(ArgumentFrom(text, 6));
              break;
            case Keyword::Item: {
              if (next < n) work.push_back(block.NextStatement(next + 1));
              const size_t printed = block.NextStatement(i + 2);
              if (printed < n) work.push_back(block.NextStatement(printed + 1));
              break;
            }
            case Keyword::RmItem:
              work.push_back(next);
              if (next < n && itemBit.count(ArgumentFrom(text, 8)) != 0) {
                work.push_back(block.NextStatement(next + 1));
              }
              break;
            case Keyword::ChkItem: {
              const char condition = text.size() >= 9 ? text[8] : ' ';
              const bool canCarry = itemBit.count(ArgumentFrom(text, 11)) != 0;
              // Never carried: "1" always skips, a condition of value 0 never does.
              const bool mayRun = canCarry || condition != '1';
              const bool maySkip = canCarry || (condition >= '1' && condition <= '9');
              if (mayRun) work.push_back(next);
              if (maySkip) work.push_back(block.NextStatement(i + 2));
              break;
            }
            default:
              work.push_back(next);
              break;
          }
        }
      }
    }
  }

  // The commands a room answers with a block: its own blocks, then the global ones.
  struct Command {
    std::string typed;
    const SourceFile* file = nullptr;  // nullptr: LOOK
    size_t blockField = 0;
  };
  std::vector<std::vector<Command>> commands;  // by room index

  void PrepareCommands() {
    commands.resize(rooms.size());
    for (size_t r = 0; r < rooms.size(); ++r) {
      const Room& room = *rooms[r];
      std::set<std::string> names;
      if (room.descStart) {
        const SourceFile& file = *room.file;
        for (size_t i = *room.descStart + 1; i < file.fields.size(); ++i) {
          const Marker marker = MarkerOf(file.fields[i].text);
          if (file.fields[i].comment) continue;
          if (marker == Marker::End) break;
          if (marker == Marker::Give || marker == Marker::Jump) {
            commands[r].push_back({"look", nullptr, 0});
            break;
          }
        }
      }
      if (!room.actionStart) continue;
      for (const Block& block : room.blocks) {
        const std::string typed = TypedCommandFor(block.name);
        if (!typed.empty() && names.insert(block.name).second) {
          commands[r].push_back({typed, room.file, block.field});
        }
      }
      if (game.actions == nullptr) continue;
      for (const Block& block : game.globalBlocks) {
        const std::string typed = TypedCommandFor(block.name);
        if (!typed.empty() && names.insert(block.name).second) {
          commands[r].push_back({typed, game.actions, block.field});
        }
      }
    }
  }

  void PrepareItems() {
    std::set<std::string> given, tested;
    auto scan = [&](const SourceFile& file, size_t from, size_t to, bool description) {
      for (size_t i = from; i < to && i < file.fields.size(); ++i) {
        if (file.fields[i].comment) continue;
        const std::string& text = file.fields[i].text;
        if (description) {
          const Marker marker = MarkerOf(text);
          if (marker == Marker::Give) given.insert(MarkerArgument(text));
          if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
            tested.insert(MarkerArgument(text));
          }
          continue;
        }
        switch (KeywordOf(text)) {
          case Keyword::Item:
            given.insert(ArgumentFrom(text, 6));
            tested.insert(ArgumentFrom(text, 6));
            break;
          case Keyword::RmItem:
            tested.insert(ArgumentFrom(text, 8));
            break;
          case Keyword::ChkItem:
            tested.insert(ArgumentFrom(text, 11));
            break;
          default:
            break;
        }
      }
    };
    for (const Room* room : rooms) {
      if (room->descStart) {
        scan(*room->file, *room->descStart + 1,
             room->descEnd ? *room->descEnd : room->file->fields.size(), true);
      }
      if (room->actionStart) scan(*room->file, *room->actionStart + 1, SIZE_MAX, false);
    }
    if (game.actions != nullptr) scan(*game.actions, 0, SIZE_MAX, false);
    for (const std::string& item : given) {
      if (tested.count(item) != 0) {
        const int bit = int(itemBit.size());
        itemBit[item] = bit;
      }
    }
  }
};

struct Edge {
  int target = -1;  // a state, or -1 for an ending
  Ending ending = Ending::None;
  int scoreDelta = 0;
  int keyWaits = 0;
  int command = 0;  // index into the room's commands
  bool changed = false;
  Place firstScore;
};

std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& command : path) text += (text.empty() ? "" : ", ") + command;
  return text.empty() ? "at the start" : text;
}

}  // namespace

ExplorationResult Explore(const Game& game, Reporter& reporter, long maxStates) {
  ExplorationResult result;
  if (!game.headerRead || game.signature != "[LORVEX]") return result;
  Explorer explorer(game, reporter);
  for (const auto& [id, room] : game.rooms) {
    if (room.file == nullptr) continue;
    explorer.roomIndex[id] = int(explorer.rooms.size());
    explorer.rooms.push_back(&room);
  }
  explorer.PrepareItems();
  if (explorer.itemBit.size() > size_t(kMostItems)) return result;
  explorer.PrepareCommands();

  Step start;
  explorer.Enter(start, game.firstRoom);
  if (start.ending != Ending::None) return result;
  result.ran = true;

  std::vector<State> states;
  std::vector<int> parent, parentCommand;
  std::vector<std::vector<Edge>> edges;
  std::unordered_map<State, int, StateHash> index;
  auto add = [&](const State& state, int from, int command) {
    if (const auto known = index.find(state); known != index.end()) return known->second;
    if (long(states.size()) >= maxStates) {
      result.limitHit = true;
      return -1;  // beyond the limit: not explored
    }
    const auto [it, inserted] = index.emplace(state, int(states.size()));
    if (inserted) {
      states.push_back(state);
      parent.push_back(from);
      parentCommand.push_back(command);
      edges.emplace_back();
    }
    return it->second;
  };
  add(start.next, -1, -1);
  int winFrom = -1, winEdge = -1;
  for (size_t s = 0; s < states.size(); ++s) {
    const State here = states[s];
    const auto& commands = explorer.commands[size_t(here.room)];
    for (size_t c = 0; c < commands.size(); ++c) {
      Step step;
      step.next = here;
      if (commands[c].file == nullptr) {
        explorer.Enter(step, explorer.rooms[size_t(here.room)]->id);
      } else {
        explorer.Run(step, *commands[c].file, commands[c].blockField);
      }
      Edge edge;
      edge.ending = step.ending;
      edge.scoreDelta = step.scoreDelta;
      edge.keyWaits = step.keyWaits;
      edge.command = int(c);
      edge.firstScore = step.firstScore;
      if (step.ending == Ending::None) {
        edge.target = add(step.next, int(s), int(c));
        edge.changed = step.changed && !(step.next == here);
      }
      if (step.ending == Ending::Win && winFrom < 0) {
        winFrom = int(s);
        winEdge = int(edges[s].size());
      }
      edges[s].push_back(edge);
    }
  }
  result.states = long(states.size());
  result.winReachable = winFrom >= 0;

  auto commandOf = [&](int s, int c) {
    return explorer.commands[size_t(states[size_t(s)].room)][size_t(c)];
  };
  auto pathTo = [&](int s) {
    std::vector<std::string> path;
    for (int at = s; parent[size_t(at)] >= 0; at = parent[size_t(at)]) {
      path.push_back(commandOf(parent[size_t(at)], parentCommand[size_t(at)]).typed);
    }
    std::reverse(path.begin(), path.end());
    return path;
  };
  auto blockPlace = [&](int s, int c) -> Place {
    const auto command = commandOf(s, c);
    if (command.file == nullptr) {
      const Room& room = *explorer.rooms[size_t(states[size_t(s)].room)];
      return PlaceOfField(*room.file, *room.descStart);
    }
    return PlaceOfField(*command.file, command.blockField);
  };

  // The walkthrough: the typed lines and key waits of the shortest win.
  if (result.winReachable) {
    std::vector<std::pair<int, int>> steps;  // (state, edge) along the way
    for (int at = winFrom; parent[size_t(at)] >= 0; at = parent[size_t(at)]) {
      const int from = parent[size_t(at)];
      for (size_t e = 0; e < edges[size_t(from)].size(); ++e) {
        if (edges[size_t(from)][e].target == at &&
            edges[size_t(from)][e].command == parentCommand[size_t(at)]) {
          steps.emplace_back(from, int(e));
          break;
        }
      }
    }
    std::reverse(steps.begin(), steps.end());
    steps.emplace_back(winFrom, winEdge);
    result.walkthrough.push_back(game.engineFolder);
    result.walkthrough.push_back("");  // the summary's key wait
    for (int i = 0; i < start.keyWaits; ++i) result.walkthrough.push_back("");
    for (const auto& [s, e] : steps) {
      const Edge& edge = edges[size_t(s)][size_t(e)];
      result.walkthrough.push_back(commandOf(s, edge.command).typed);
      for (int i = 0; i < edge.keyWaits; ++i) result.walkthrough.push_back("");
    }
    result.walkthrough.push_back("n");  // "Try again? (Y/N) "
  }

  // The rooms some play reaches: every state's room, or at the state limit every room reached
  // with the item tests going both ways, which also tells whether a WIN can run at all.
  std::vector<char> reached(explorer.rooms.size(), 0);
  bool winAnyWay = result.winReachable;
  if (result.limitHit) {
    explorer.ReachAnyWay(start.next.room, reached, winAnyWay);
  }
  explorer.entered.resize(explorer.rooms.size(), 0);
  for (size_t r = 0; r < reached.size(); ++r) reached[r] |= explorer.entered[r];
  for (size_t r = 0; r < explorer.rooms.size(); ++r) {
    if (reached[r]) continue;
    Diagnostic d;
    d.place = {explorer.rooms[r]->file, 0};
    d.name = "unused-room";
    d.message = "no play from the first room ever reaches the room '" + explorer.rooms[r]->id + "'";
    reporter.Report(std::move(d));
  }

  const Place headerPlace = game.firstRoomPlace;
  if (!winAnyWay) {
    bool anyWin = false;
    for (const SourceFile& file : game.files) {
      for (const Field& field : file.fields) anyWin |= KeywordOf(field.text) == Keyword::Win;
    }
    Diagnostic d;
    d.place = headerPlace;
    d.name = "no-win";
    d.severity = anyWin ? Severity::Error : Severity::Warning;
    d.message = anyWin ? "no sequence of commands from the first room reaches a WIN"
                       : "the game has no WIN at all: it cannot be won";
    reporter.Report(std::move(d));
  }
  if (result.limitHit) return result;

  // Which states can still be won.
  const size_t count = states.size();
  std::vector<std::vector<int>> incoming(count);
  std::vector<char> canWin(count, 0);
  std::deque<int> work;
  for (size_t s = 0; s < count; ++s) {
    for (const Edge& edge : edges[s]) {
      if (edge.target >= 0) incoming[size_t(edge.target)].push_back(int(s));
      if (edge.ending == Ending::Win && !canWin[s]) {
        canWin[s] = 1;
        work.push_back(int(s));
      }
    }
  }
  while (!work.empty()) {
    const int s = work.front();
    work.pop_front();
    for (int from : incoming[size_t(s)]) {
      if (!canWin[size_t(from)]) {
        canWin[size_t(from)] = 1;
        work.push_back(from);
      }
    }
  }
  auto isStuck = [&](size_t s) {
    for (const Edge& edge : edges[s]) {
      if (edge.ending != Ending::None || edge.changed) return false;
    }
    return true;
  };
  if (result.winReachable) {
    for (size_t s = 0; s < count; ++s) {
      if (!canWin[s]) continue;
      for (const Edge& edge : edges[s]) {
        if (edge.target < 0 || canWin[size_t(edge.target)]) continue;
        const bool stuck = isStuck(size_t(edge.target));
        std::vector<std::string> path = pathTo(int(s));
        path.push_back(commandOf(int(s), edge.command).typed);
        Diagnostic d;
        d.place = blockPlace(int(s), edge.command);
        d.name = stuck ? "stuck" : "dead-end";
        d.severity = Severity::Warning;
        const Room& room = *explorer.rooms[size_t(states[size_t(edge.target)].room)];
        d.message = stuck ? "after this command nothing the player types changes anything (only "
                            "QUIT or LOAD lead on), in room '" +
                                room.id + "'"
                          : "after this command the game can no longer be won";
        d.notes.push_back(
            {blockPlace(int(s), edge.command), "shortest way there: " + PathText(path)});
        reporter.Report(std::move(d));
      }
    }
  }
  if (!result.winReachable) {
    for (size_t s = 0; s < count; ++s) {
      if (!isStuck(s)) continue;
      const Room& room = *explorer.rooms[size_t(states[s].room)];
      Diagnostic d;
      d.place = PlaceOfField(*room.file, room.descStart ? *room.descStart : room.titleField);
      d.name = "stuck";
      d.message = "in this room no command changes anything (only QUIT or LOAD lead on)";
      d.notes.push_back({d.place, "shortest way there: " + PathText(pathTo(int(s)))});
      reporter.Report(std::move(d));
    }
  }

  // The score: points that a cycle of states can add again have no upper limit.
  std::vector<int> component(count, -1);
  {
    // Tarjan's strongly connected components, without recursion.
    std::vector<int> low(count), order(count, -1), stack;
    std::vector<char> onStack(count, 0);
    int counter = 0, components = 0;
    std::vector<std::pair<int, size_t>> call;
    for (size_t root = 0; root < count; ++root) {
      if (order[root] >= 0) continue;
      call.push_back({int(root), 0});
      order[root] = low[root] = counter++;
      stack.push_back(int(root));
      onStack[root] = 1;
      while (!call.empty()) {
        auto& [v, next] = call.back();
        const auto& out = edges[size_t(v)];
        if (next < out.size()) {
          const int w = out[next++].target;
          if (w < 0) continue;
          if (order[size_t(w)] < 0) {
            order[size_t(w)] = low[size_t(w)] = counter++;
            stack.push_back(w);
            onStack[size_t(w)] = 1;
            call.push_back({w, 0});
          } else if (onStack[size_t(w)]) {
            low[size_t(v)] = std::min(low[size_t(v)], order[size_t(w)]);
          }
          continue;
        }
        const int done = v;
        call.pop_back();
        if (!call.empty()) {
          const int up = call.back().first;
          low[size_t(up)] = std::min(low[size_t(up)], low[size_t(done)]);
        }
        if (low[size_t(done)] == order[size_t(done)]) {
          int w;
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
  }
  bool unbounded = false;
  for (size_t s = 0; s < count; ++s) {
    for (const Edge& edge : edges[s]) {
      if (edge.target < 0 || edge.scoreDelta <= 0) continue;
      if (component[size_t(edge.target)] != component[s]) continue;
      unbounded = true;
      Diagnostic d;
      d.place = edge.firstScore.file ? edge.firstScore : blockPlace(int(s), edge.command);
      d.name = "score";
      d.message = "these points can be scored again and again: the score has no upper limit";
      std::vector<std::string> path = pathTo(int(s));
      path.push_back(commandOf(int(s), edge.command).typed);
      d.notes.push_back(
          {blockPlace(int(s), edge.command), "repeat '" + commandOf(int(s), edge.command).typed +
                                                 "' after " + PathText(pathTo(int(s)))});
      reporter.Report(std::move(d));
    }
  }
  if (!unbounded) {
    // The most points on any way: components are finished in reverse topological order, so a
    // state's best is known once every component after it is.
    std::vector<long> best(count, 0);
    std::vector<std::vector<int>> members;
    int components = 0;
    for (int c : component) components = std::max(components, c + 1);
    members.resize(size_t(components));
    for (size_t s = 0; s < count; ++s) members[size_t(component[s])].push_back(int(s));
    long bestWin = LONG_MIN;
    for (int c = 0; c < components; ++c) {
      // Inside a component the points cannot grow; take the best way out of any member.
      long out = 0;
      for (int s : members[size_t(c)]) {
        for (const Edge& edge : edges[size_t(s)]) {
          if (edge.target >= 0 && component[size_t(edge.target)] != c) {
            out = std::max(out, edge.scoreDelta + best[size_t(edge.target)]);
          } else if (edge.target < 0) {
            out = std::max(out, long(edge.scoreDelta));
          }
        }
      }
      for (int s : members[size_t(c)]) best[size_t(s)] = out;
    }
    // The best score at a win, counted from the start.
    std::vector<long> gained(count, LONG_MIN);
    gained[0] = 0;
    std::vector<int> byComponent(count);
    for (size_t s = 0; s < count; ++s) byComponent[s] = int(s);
    std::sort(byComponent.begin(), byComponent.end(),
              [&](int a, int b) { return component[size_t(a)] > component[size_t(b)]; });
    for (int s : byComponent) {
      if (gained[size_t(s)] == LONG_MIN) continue;
      for (const Edge& edge : edges[size_t(s)]) {
        const long total = gained[size_t(s)] + edge.scoreDelta;
        if (edge.target >= 0) {
          gained[size_t(edge.target)] = std::max(gained[size_t(edge.target)], total);
        } else if (edge.ending == Ending::Win) {
          bestWin = std::max(bestWin, total);
        }
      }
    }
    const long most = best[0];
    Place maximumPlace = headerPlace;
    if (game.header != nullptr) {
      size_t seen = 0;
      for (const Field& field : game.header->fields) {
        if (!field.comment && ++seen == 5) maximumPlace = {game.header, field.offset};
      }
    }
    auto report = [&](Severity severity, const std::string& message) {
      Diagnostic d;
      d.place = maximumPlace;
      d.name = "score";
      d.severity = severity;
      d.message = message;
      reporter.Report(std::move(d));
    };
    if (most > 32767) {
      report(Severity::Error, "the score can pass 32767, which ends the game with an overflow");
    } else if (most > game.maximumPoints) {
      report(Severity::Warning, "the score can reach " + std::to_string(most) +
                                    ", more than the maximum points " +
                                    std::to_string(game.maximumPoints));
    } else if (bestWin != LONG_MIN && bestWin < game.maximumPoints) {
      report(Severity::Warning, "the maximum points " + std::to_string(game.maximumPoints) +
                                    " cannot be reached: the best winning score is " +
                                    std::to_string(bestWin));
    }
  }

  // Conditionals that went the same way in every reachable visit.
  for (const auto& [key, ways] : explorer.conditionals) {
    if (ways == 3) continue;
    const SourceFile& file = *key.first;
    Diagnostic d;
    d.place = PlaceOfField(file, key.second);
    d.name = "never-shown";
    d.message = ways == 1 ? "this test skips the next field in every reachable visit"
                          : "this test never skips the next field in any reachable visit";
    reporter.Report(std::move(d));
  }
  return result;
}

}  // namespace lorvex::check
