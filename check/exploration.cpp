// The state exploration: a breadth-first search over the states the game's interpreter
// (check/game_code.h) gives, within a budget of states and memory; the walkthrough; and the
// verdicts drawn from the state graph. The score is left out of the state and computed over the
// graph afterwards.
#include "check/exploration.h"

#include <algorithm>
#include <limits>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "check/game_code.h"
#include "check/in_process_play.h"
#include "check/statements.h"
#include "files/numbers.h"

namespace lorvex::check {

namespace {

// Between two looks the memory can pass the budget by what these states add. The edges are watched
// more closely: ReserveEdges checks the budget whenever they need to grow.
constexpr size_t kMemoryCheckEvery = 4096;  // states between two looks at the memory used

// What one command does in one state. The state it starts from is not stored: it follows from the
// edge's position between two entries of edgeStart_. command is an index into the commands of that
// state's room. A WIN and a state refused at the limit both have target -1, so ending must be read
// as well.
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
    // An empty table has no slot to probe; SIZE_MAX tells Insert to build the table first.
    if (slots_.empty()) {
      slot = SIZE_MAX;
      return -1;
    }
    const size_t mask = slots_.size() - 1;
    // Linear probing. The number of slots is a power of two, so the mask wraps the walk around:
    // with 1024 slots, a taken slot 1023 is followed by slot 0. Insert keeps at least half of the
    // slots free, which is why the walk ends.
    for (slot = size_t(HashOf(state)) & mask;; slot = (slot + 1) & mask) {
      const int32_t at = slots_[slot];
      if (at < 0) return -1;
      if (states[size_t(at)] == state) return at;
    }
  }
  // The new state must already be in states, because Grow hashes every state up to its number. The
  // slot must come from a Find with no insertion in between. More than half full means growing:
  // with 1024 slots the 513th state gives 1026 > 1024, and the table is rebuilt with 2048.
  void Insert(const std::vector<State>& states, size_t slot, int32_t number) {
    if (slot == SIZE_MAX || (states.size()) * 2 > slots_.size()) {
      Grow(states, number);
      return;
    }
    slots_[slot] = number;
  }
  size_t bytes() const { return slots_.capacity() * sizeof(int32_t); }
  void Prefetch(const State& state) const {
    // A hint to the processor for the first slot Find will read; it changes no result.
    if (!slots_.empty()) __builtin_prefetch(&slots_[size_t(HashOf(state)) & (slots_.size() - 1)]);
  }

 private:
  void Grow(const std::vector<State>& states, int32_t last) {
    size_t size = std::max<size_t>(1024, slots_.size());
    while (size < size_t(last + 1) * 2) size *= 2;
    slots_.assign(size * (slots_.size() >= size ? 2 : 1), -1);
    const size_t mask = slots_.size() - 1;
    // Slots depend on the mask, so every state is placed afresh. No two states are equal here, so
    // the first free slot will do without comparing them.
    for (int32_t s = 0; s <= last; ++s) {
      size_t slot = size_t(HashOf(states[size_t(s)])) & mask;
      while (slots_[slot] >= 0) slot = (slot + 1) & mask;
      slots_[slot] = s;
    }
  }
  std::vector<int32_t> slots_;
};

// Joins typed commands for a message: "NORTH" and "TAKE LAMP" give "NORTH, TAKE LAMP". An empty
// path means the first state.
std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& command : path) text += (text.empty() ? "" : ", ") + command;
  return text.empty() ? "at the start" : text;
}

// The bytes the exploration holds for each state and each edge of the graph, the analyses'
// arrays included.
constexpr size_t kBytesPerState = sizeof(State) + 3 * sizeof(int32_t) + 2 * sizeof(int32_t) + 40;
// The extra int32_t is the edge's entry in the incoming array that FindWinnableStates builds
// later; counting it during the search leaves room for it.
constexpr size_t kBytesPerEdge = sizeof(Edge) + sizeof(int32_t);

// Explores one game and reports on it. Search fills states_, with parent_ and parentCommand_ as a
// tree of shortest ways and edges_ as the full graph; the report methods then read these and run
// single commands again where they need more than an edge holds. State 0 is the start. An object
// serves one Run, since nothing is reset.
class Explorer {
 public:
  Explorer(const Game& game, Reporter& reporter, const ExplorationLimits& limits)
      : game_(game), reporter_(reporter), limits_(limits), code_(game) {}

  // The order matters: the search must be over before any verdict, FindWinnableStates must fill
  // canWin_ before the dead ends are looked for, and the graph analyses run only on a complete
  // graph.
  ExplorationResult Run() {
    if (!game_.headerRead || game_.signature != "[LORVEX]") return result_;
    if (!code_.Prepare()) {
      ReportTooManyItems();
      return result_;
    }
    Step start;
    // Entering the first room can already end in an endless move. It is reported before the return
    // below, since no search follows in that case.
    code_.Enter(start, code_.RoomOf(game_.firstRoom));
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
    // Dead ends, stuck states and the score need every edge: with one missing, a state that can be
    // won might look lost. The conditionals only need every state to have been run, so they are
    // still reported when just the graph was given up.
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
  // --- The search.

  size_t BytesUsed() const {
    // Arrays that grow during the search count by capacity, as that is what they occupy. The 12 is
    // taken off because parent_, parentCommand_ and edgeStart_ are counted on the line above; what
    // remains, 48 bytes for each state, stands for the arrays of the later analyses.
    return states_.capacity() * sizeof(State) +
           (parent_.capacity() + parentCommand_.capacity() + edgeStart_.capacity()) *
               sizeof(int32_t) +
           table_.bytes() + states_.size() * (kBytesPerState - sizeof(State) - 12) +
           edges_.capacity() * kBytesPerEdge;
  }

  int32_t Add(const State& state, int32_t from, int32_t command) {
    size_t slot = 0;
    // Looked up before the limit is tested, so that commands leading to known states still get
    // their target after the search has stopped growing.
    if (const int32_t known = table_.Find(states_, state, slot); known >= 0) return known;
    if (long(states_.size()) >= limits_.maxStates || stopped_) {
      result_.limitHit = true;
      return -1;  // beyond the limit: not explored
    }
    const int32_t number = int32_t(states_.size());
    // The number is the index in states_, parent_ and parentCommand_ alike, so the three grow
    // together, and before the table, which reads states_. The parent is set once, by the first
    // command that finds the state; as states are expanded in order of distance, that way is a
    // shortest one.
    states_.push_back(state);
    parent_.push_back(from);
    parentCommand_.push_back(command);
    table_.Insert(states_, slot, number);
    return number;
  }

  // Keeps the graph while it fits the memory; gives up the graph first and then the search.
  void WatchMemory() {
    if (BytesUsed() <= limits_.maxMemory) return;
    // The graph goes first because the search can finish without it, and no-win, unused rooms and
    // the walkthrough do not need it. Only if that frees too little does the search stop taking
    // new states.
    if (keepEdges_) {
      keepEdges_ = false;
      // Assigning a new vector gives the memory back; clear() would keep the capacity, and
      // BytesUsed would not fall.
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
    // At least doubles, so that the copying stays rare. From a full 1024 edges it asks for 2048,
    // and as BytesUsed still counts the old block, the budget must hold 3072 edges at that moment.
    const size_t want = std::max({edges_.capacity() * 2, edges_.size() + n, size_t(1024)});
    if (BytesUsed() + want * kBytesPerEdge > limits_.maxMemory) {
      keepEdges_ = false;
      edges_ = std::vector<Edge>();
      edgeStart_ = std::vector<int32_t>();
      return;
    }
    edges_.reserve(want);
  }

  // states_ is its own queue: Add appends new states at the end while s walks over them, so states
  // are expanded in order of distance from the start. The loop ends when no state is left to
  // expand, also after a limit, where the states already taken are still run.
  void Search(const State& start) {
    // Reserved for the most states the limits allow, which spares copying the arrays as they grow.
    // BytesUsed counts this reservation in full from the first look on.
    const size_t expected =
        std::min<size_t>(size_t(limits_.maxStates), limits_.maxMemory / kBytesPerState);
    states_.reserve(expected);
    parent_.reserve(expected);
    parentCommand_.reserve(expected);
    Add(start, -1, -1);
    for (size_t s = 0; s < states_.size(); ++s) {
      if (s % kMemoryCheckEvery == 0) WatchMemory();
      // A copy, not a reference: Add appends to states_ in the loop below and may move its
      // elements.
      const State here = states_[s];
      const std::vector<TypedCommand>& commands = code_.commands[size_t(here.room)];
      ReserveEdges(commands.size());
      // Every state gets its entry before its commands are run, even if none of them leaves an
      // edge. The analyses take the range from edgeStart_[s] to edgeStart_[s + 1], which is empty
      // then.
      if (keepEdges_) edgeStart_.push_back(int32_t(edges_.size()));
      code_.currentState = int32_t(s);
      // All the commands first, then their states looked up: the table's slots are fetched
      // from memory while the other commands run.
      steps_.resize(commands.size());
      for (size_t c = 0; c < commands.size(); ++c) {
        code_.currentCommand = int32_t(c);
        steps_[c] = code_.RunCommand(here, commands[c]);
        if (!(steps_[c].next == here)) table_.Prefetch(steps_[c].next);
      }
      for (size_t c = 0; c < commands.size(); ++c) {
        const Step& step = steps_[c];
        int32_t target = -1;
        if (step.ending == Ending::None) {
          // A command that changes nothing needs no lookup, as its target is the state itself.
          target = step.next == here ? int32_t(s) : Add(step.next, int32_t(s), int32_t(c));
        } else if (step.ending == Ending::Lose) {
          target = 0;  // answered Y: the game starts again, the score kept
        }
        // Only the first WIN is kept. States come in order of distance, so the way to this one
        // plus its last command is a shortest win.
        if (step.ending == Ending::Win && winFrom_ < 0) {
          winFrom_ = int32_t(s);
          winCommand_ = int32_t(c);
        }
        // Clamped first: a score far beyond any 16-bit one (SCORE 1E57) has no int32_t.
        const int32_t score = int32_t(std::nearbyint(std::clamp<double>(
            step.score, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        // Commands that change nothing, score nothing and end nothing are left out, which saves
        // memory. A command that only scores stays as an edge from the state to itself, so that
        // ReportScore can find points that can be repeated on the spot.
        if (keepEdges_ && (target != int32_t(s) || step.ending != Ending::None || score != 0)) {
          edges_.push_back({target, score, uint32_t(c), step.ending});
        }
      }
    }
    // Closes the range of the last state, so that edgeStart_[s + 1] exists for every state.
    if (keepEdges_) edgeStart_.push_back(int32_t(edges_.size()));
    // A memory stop counts as a limit even if no new state was refused after it. graphDropped is
    // set only when all states were explored nevertheless, so the two flags are never both set
    // here.
    result_.limitHit = result_.limitHit || memoryHit_;
    result_.graphDropped = !keepEdges_ && !result_.limitHit;
  }

  // A command number means something only together with its state, as it indexes the commands of
  // that state's room.
  const TypedCommand& CommandOf(int32_t s, int32_t c) const {
    return code_.commands[size_t(states_[size_t(s)].room)][size_t(c)];
  }

  // Follows the parents back to the start and turns the list round. For state 0 the path is empty.
  // The commands are as typed, without the empty lines that answer key waits.
  std::vector<std::string> PathTo(int32_t s) const {
    std::vector<std::string> path;
    for (int32_t at = s; at > 0 && parent_[size_t(at)] >= 0; at = parent_[size_t(at)]) {
      path.push_back(CommandOf(parent_[size_t(at)], parentCommand_[size_t(at)]).typed);
    }
    std::reverse(path.begin(), path.end());
    return path;
  }

  Place BlockPlace(int32_t s, int32_t c) const {
    const TypedCommand& command = CommandOf(s, c);
    // A command without a block of its own has no field to point at; the room's description stands
    // in for it, or the title field if there is no description.
    if (command.code < 0) {
      const Room& room = *code_.rooms[size_t(states_[size_t(s)].room)];
      return PlaceOfField(*room.file, room.descStart ? *room.descStart : room.titleField);
    }
    return PlaceOfField(*code_.codes[size_t(command.code)].file, command.blockField);
  }

  Place RoomPlace(int32_t room) const {
    const Room& r = *code_.rooms[size_t(room)];
    return PlaceOfField(*r.file, r.descStart ? *r.descStart : r.titleField);
  }

  // --- The walkthrough.

  void WriteWalkthrough() {
    // Keeps state and command together, since each command is run again below to learn how many
    // key waits follow it. The winning command is added by hand: it leads to no state, so no
    // parent entry records it.
    std::vector<std::pair<int32_t, int32_t>> steps;  // (state, command) along the way
    for (int32_t at = winFrom_; parent_[size_t(at)] >= 0; at = parent_[size_t(at)]) {
      steps.emplace_back(parent_[size_t(at)], parentCommand_[size_t(at)]);
    }
    std::reverse(steps.begin(), steps.end());
    steps.emplace_back(winFrom_, winCommand_);
    // The lines are all that is typed, in order. With one key wait at the start and two commands,
    // the second followed by two waits, they are the folder name, two empty lines, the first
    // command, the second, two empty lines and "n": eight lines, but two commands in
    // walkthroughCommands.
    std::vector<std::string> lines{game_.engineFolder, ""};  // the summary's key wait
    for (int i = 0; i < startKeyWaits_; ++i) lines.push_back("");
    for (const auto& [s, c] : steps) {
      const TypedCommand& command = CommandOf(s, c);
      lines.push_back(command.typed);
      const Step step = code_.RunCommand(states_[size_t(s)], command);
      for (int i = 0; i < step.keyWaits; ++i) lines.push_back("");
    }
    lines.push_back("n");  // "Try again? (Y/N) "
    result_.walkthroughCommands = steps.size();

    const Place place = game_.firstRoomPlace;
    // Without a name that can be typed, the first line of the walkthrough already fails, so there
    // is no point in playing it.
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
    // Files with LF line ends were explored as if they had CR LF, but the player reads them as
    // they are: no walkthrough until they are converted (lf-line-end says how).
    for (const SourceFile& file : game_.files) {
      if (file.bareLineFeeds > 0) return;
    }
    // The player itself plays it before anyone is given it.
    const PlayResult played = PlayLines(game_, lines);
    // Winning is not enough: every line must be used up too. Lines left over would mean that the
    // count of key waits or the way itself differs from what the player did.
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
    // Called before and after the search; reportedEndless_ remembers where the last call stopped,
    // so no move is handled twice.
    for (size_t e = reportedEndless_; e < code_.endless.size(); ++e) {
      const EndlessMove& move = code_.endless[e];
      std::vector<std::string> path;
      // A negative fromState means the start itself, before any command; the path stays empty and
      // reads "at the start".
      if (move.fromState >= 0) {
        path = PathTo(move.fromState);
        path.push_back(CommandOf(move.fromState, move.command).typed);
      }
      std::string names;
      for (const auto& [room, field] : move.cycle) {
        names += (names.empty() ? "'" : ", '") + code_.rooms[size_t(room)]->id + "'";
      }
      // Every room of the cycle gets a report at its own field, because a change in any one of
      // them can break the circle. The way there is the same in all of them.
      for (const auto& [room, field] : move.cycle) {
        Diagnostic d;
        d.place = PlaceOfField(*code_.codes[size_t(code_.roomCode[size_t(room)])].file, field);
        d.name = "endless-move";
        d.severity = Severity::Error;
        d.message = "the descriptions of " + names +
                    " send the player on by %P for ever: the player only ever waits for a key, "
                    "and no prompt comes again";
        d.notes.push_back({d.place, "the way there: " + PathText(path)});
        reporter_.Report(std::move(d));
      }
    }
    reportedEndless_ = code_.endless.size();
  }

  // The rooms some play reaches: every state's room, or at the limit every room reached with
  // the item tests going both ways, which also tells whether a WIN can run at all.
  void ReportUnusedRoomsAndNoWin() {
    std::vector<char> reached(code_.rooms.size(), 0);
    // Reports only what is certain. When the search stopped early, ReachAnyWay also looks at ways
    // beyond the explored states, and a room or a WIN it finds is not reported as out of reach.
    bool winAnyWay = result_.winReachable;
    if (result_.limitHit) code_.ReachAnyWay(states_[0].room, reached, winAnyWay);
    for (size_t r = 0; r < code_.rooms.size(); ++r) {
      if (reached[r] || code_.entered[r]) continue;
      Diagnostic d;
      d.place = {code_.rooms[r]->file, 0};
      d.name = "unused-room";
      d.message = "no play from the first room ever reaches the room '" + code_.rooms[r]->id + "'";
      reporter_.Report(std::move(d));
    }
    if (winAnyWay) return;
    // Tells a game without any WIN field, which may be meant that way, from one whose WIN cannot
    // be reached: the first is a warning, the second an error.
    bool anyWin = false;
    for (const SourceFile& file : game_.files) {
      for (const Field& field : file.fields) anyWin |= StatementOf(field.text) == Statement::Win;
    }
    Diagnostic d;
    d.place = game_.firstRoomPlace;
    d.name = "no-win";
    d.severity = anyWin ? Severity::Error : Severity::Warning;
    d.message = anyWin ? "no sequence of commands from the first room reaches a WIN"
                       : "the game has no WIN at all: it cannot be won";
    reporter_.Report(std::move(d));
  }

  // Sets limitHit as well, so that the caller sees an unfinished exploration although no state was
  // run.
  void ReportTooManyItems() {
    result_.limitHit = true;
    Diagnostic d;
    d.place = game_.firstRoomPlace;
    d.name = "exploration-limit";
    d.severity = Severity::Note;
    d.message = "more than " + std::to_string(kMostItems) +
                " items are both given and tested: the game was not explored, so no-win, dead "
                "ends, stuck states, endless moves, the score and never-shown were not checked, "
                "and no walkthrough is written";
    reporter_.Report(std::move(d));
  }

  void ReportLimit() {
    Diagnostic d;
    d.place = game_.firstRoomPlace;
    d.name = "exploration-limit";
    d.severity = Severity::Note;
    // The two cases promise different things: with only the graph lost, all states were seen and
    // verdicts on reachability are exact; after a stop they hold for a wider search with the item
    // tests left open.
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
    // Lists the edges by target in two flat arrays: incomingStart[t] to incomingStart[t + 1] is
    // the range of states that lead to t. The counts are first put one place further on and then
    // summed. For the edges 0 to 1, 1 to 2 and 2 to 1 the counts 0 0 2 1 become 0 0 2 3, and
    // incoming is 0 2 1.
    std::vector<int32_t> incomingStart(count + 1, 0), incoming;
    for (const Edge& edge : edges_) {
      if (edge.ending == Ending::None && edge.target >= 0) ++incomingStart[size_t(edge.target) + 1];
    }
    for (size_t s = 0; s < count; ++s) incomingStart[s + 1] += incomingStart[s];
    incoming.resize(size_t(incomingStart[count]));
    // A moving write position for each target; incomingStart itself must stay as it is for the
    // walk below.
    std::vector<int32_t> fill(incomingStart.begin(), incomingStart.end() - 1);
    canWin_.assign(count, 0);
    std::deque<int32_t> work;
    for (size_t s = 0; s < count; ++s) {
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.ending == Ending::None && edge.target >= 0) {
          incoming[size_t(fill[size_t(edge.target)]++)] = int32_t(s);
        }
        // States with a winning command of their own are where the walk begins. Each state is
        // marked when it is queued, so it is queued once at most.
        if (edge.ending == Ending::Win && !canWin_[s]) {
          canWin_[s] = 1;
          work.push_back(int32_t(s));
        }
      }
    }
    // Walks backwards from the wins. What is never reached keeps 0: no sequence of commands wins
    // from there without a restart.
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

  // A state without edges is stuck, and so is one whose edges all lead back to itself, for these
  // only change the score. Any ending, a LOSE included, counts as a way on.
  bool IsStuck(size_t s) const {
    for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
      const Edge& edge = edges_[size_t(e)];
      if (edge.ending != Ending::None || edge.target != int32_t(s)) return false;
    }
    return true;
  }

  void ReportStuck(int32_t s, int32_t from, int32_t command) {
    const int32_t room = states_[size_t(s)].room;
    // One report for each room, however many stuck states lie in it; they differ only in things
    // such as the items held.
    if (!stuckRooms_.insert(room).second) return;
    Diagnostic d;
    d.place = RoomPlace(room);
    d.name = "stuck";
    d.message = "in the room '" + code_.rooms[size_t(room)]->id +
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
    // In a game that cannot be won every state is lost, so there is no dead end to name; only
    // stuck states are looked for, and all of them.
    if (!result_.winReachable) {
      for (size_t s = 0; s < count; ++s) {
        if (IsStuck(s)) ReportStuck(int32_t(s), -1, -1);
      }
      return;
    }
    std::set<std::pair<const SourceFile*, uint64_t>> reported;
    for (size_t s = 0; s < count; ++s) {
      // Only the step from a winnable state to a lost one is reported, as that is the command that
      // spoils the game. Commands among lost states would only repeat the news.
      if (!canWin_[s]) continue;
      for (int32_t e = edgeStart_[s]; e < edgeStart_[s + 1]; ++e) {
        const Edge& edge = edges_[size_t(e)];
        if (edge.ending != Ending::None || edge.target < 0 || canWin_[size_t(edge.target)]) {
          continue;
        }
        // A target where nothing works any more gets the more exact report, and no dead end beside
        // it.
        if (IsStuck(size_t(edge.target))) {
          ReportStuck(edge.target, int32_t(s), int32_t(edge.command));
          continue;
        }
        const Place place = BlockPlace(int32_t(s), int32_t(edge.command));
        // The same block is usually run in many states. The first one found is nearest to the
        // start, and later ones are passed over before their path is built.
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
    // order is the number a state got when it was first met, -1 before that; low is the smallest
    // such number known to be reachable from it within its component. stack holds the states whose
    // component is still open.
    std::vector<int32_t> component(count, -1), low(count), order(count, -1), stack;
    std::vector<char> onStack(count, 0);
    int32_t counter = 0;
    components = 0;
    // Stands in for the call stack of a recursive version, which a long chain of states could
    // overflow.
    std::vector<std::pair<int32_t, int32_t>> call;  // state and its next edge
    for (size_t root = 0; root < count; ++root) {
      if (order[root] >= 0) continue;
      call.push_back({int32_t(root), edgeStart_[root]});
      order[root] = low[root] = counter++;
      stack.push_back(int32_t(root));
      onStack[root] = 1;
      while (!call.empty()) {
        // References into call: the push_back below may invalidate them, so next is advanced
        // before it and neither is used after it.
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
        // Copied because pop_back ends the life of what v refers to.
        const int32_t done = v;
        call.pop_back();
        // What a recursive version would do on return: the caller takes over the lower number.
        if (!call.empty()) {
          const int32_t up = call.back().first;
          low[size_t(up)] = std::min(low[size_t(up)], low[size_t(done)]);
        }
        // The state is the first met of its component, so everything above it on the stack belongs
        // to it. Components are numbered as they close, and an edge between two of them therefore
        // leads to the lower number, which ReportScoreRange builds on.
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
    const TypedCommand& command = CommandOf(s, c);
    if (command.global) return "ACT.VEX";
    return code_.rooms[size_t(states_[size_t(s)].room)]->id + ".RM";
  }

  // Goes from the strongest finding to the weakest. A highest score exists only when no points can
  // be repeated, so ReportScoreRange runs only if neither the loops nor the restarts allow that.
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
        // Inside one component there is a way back from the target, so the command can be given
        // again. An edge from a state to itself is the simplest case. An edge between components
        // can be taken only once without a restart.
        if (component[size_t(edge.target)] != component[s]) continue;
        unbounded = true;
        const int32_t command = int32_t(edge.command);
        // The edge holds only the total of the command; running it again gives the field where the
        // first points were scored, which is a better place to point at than the block.
        const Step step = code_.RunCommand(states_[s], CommandOf(int32_t(s), command));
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
    // With the restarts as edges, every state on a way to a LOSE falls into the component of state
    // 0. Points scored in there can be had again after each restart, so no other component
    // matters.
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
    // A LOSE without any points in its component cannot raise the score. The caller then goes on
    // to the score range.
    if (loseFrom < 0 || scoreFrom < 0) return false;
    const Step lose = code_.RunCommand(states_[size_t(loseFrom)], CommandOf(loseFrom, loseCommand));
    const Step points =
        code_.RunCommand(states_[size_t(scoreFrom)], CommandOf(scoreFrom, scoreCommand));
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
    // best[s] is the most points still to be had from s on, never below 0 because the player may
    // stop. Say state 0 leads to state 1 for 10 points, and a WIN there gives 5: best[1] is 5,
    // best[0] is 15. Against a maximum of 12 that is too much; against 20 the winning score of 15
    // falls short.
    std::vector<long> best(count, 0);
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(components));
    for (size_t s = 0; s < count; ++s) members[size_t(component[s])].push_back(int32_t(s));
    for (int32_t c = 0; c < components; ++c) {
      long out = 0;
      for (int32_t s : members[size_t(c)]) {
        for (int32_t e = edgeStart_[size_t(s)]; e < edgeStart_[size_t(s) + 1]; ++e) {
          const Edge& edge = edges_[size_t(e)];
          // A LOSE from another component leads to state 0, whose component has the highest
          // number. best[0] is still 0 at this point, so only the edge's own score counts.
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
    // gained[s] is the most points held on arrival at s. LONG_MIN marks a state not reached so
    // far, which must be passed over below: adding a negative score to it would overflow.
    std::vector<long> gained(count, LONG_MIN);
    gained[0] = 0;
    // Runs against the numbering, from the start's component down, so every way into a component
    // is known before it is used.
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
    result_.highestScore = most;
    // Points at the fifth header field that is not a comment, the one with the maximum points, or
    // at the first room's place when there is none.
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
    // At most one of these is reported. An overflow ends the program and so comes before any
    // comparison with the maximum; the last case needs a win to have been found.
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
    for (const FileCode& code : code_.codes) {
      for (size_t i = 0; i < code.ways.size(); ++i) {
        const uint8_t ways = code.ways[i];
        // Two bits for each field: 1 means the test skipped the next field, 2 that it did not.
        // With 3 both happened and the test is useful; with 0 no reachable visit came to it, so
        // there is nothing to say about it.
        if (ways == 0 || ways == 3) continue;
        Diagnostic d;
        d.place = PlaceOfField(*code.file, i);
        d.name = "never-shown";
        // The field the test guards, named: what is never or always shown or run.
        const size_t next = i + 1;
        const std::string shown = next < code.file->fields.size()
                                      ? QuotedText(code.file->fields[next].text)
                                      : "the end of the file";
        d.message = ways == 1
                        ? "this test skips the next field in every reachable visit: " + shown +
                              " is never shown or run"
                        : "this test never skips the next field in any reachable visit: " + shown +
                              " always is";
        reporter_.Report(std::move(d));
      }
    }
  }

  // Held by reference: the game and the reporter must outlive the explorer, while the limits are
  // copied.
  const Game& game_;
  Reporter& reporter_;
  const ExplorationLimits limits_;
  ExplorationResult result_;
  GameCode code_;

  size_t reportedEndless_ = 0;
  int startKeyWaits_ = 0;

  std::vector<State> states_;
  std::vector<Step> steps_;  // one state's commands, run before their states are looked up
  std::vector<int32_t> parent_, parentCommand_;
  StateTable table_;
  std::vector<Edge> edges_;
  std::vector<int32_t> edgeStart_;  // by state: its first edge; one more at the end
  // Once false it stays false, and edges_ and edgeStart_ are empty; no method that reads them may
  // run then.
  bool keepEdges_ = true;
  bool stopped_ = false;
  bool memoryHit_ = false;
  // Both are -1 until a WIN is found, and then name the state and the command that wins.
  int32_t winFrom_ = -1, winCommand_ = -1;
  std::vector<char> canWin_;
  std::set<int32_t> stuckRooms_;
};

}  // namespace

ExplorationResult Explore(const Game& game, Reporter& reporter, const ExplorationLimits& limits) {
  return Explorer(game, reporter, limits).Run();
}

}  // namespace lorvex::check
