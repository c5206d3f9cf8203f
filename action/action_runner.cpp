// Action scripts: the search for the block "@" + name and its statement loop. A run ends at
// "END", at the end of the file's data, or by leaving the command (GOTO, LOSE, WIN); a GOTO or a
// restart ends the room, and the run returns at once without reading another field.
#include "action/action_runner.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "files/numbers.h"
#include "inventory/inventory_store.h"
#include "language/letter_case.h"
#include "language/statements.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {
enum class SkipWhen { NotCarried, Carried };

struct ActionRun {
  GameState& state;
  int channel;
  std::string statement;
  SkipWhen skipWhen = SkipWhen::NotCarried;
};

// Reads the next text and prints it; false when the data ended first.
bool PrintNextText(ActionRun& run) {
  std::string_view text;
  if (!ViewNextField(run.state, run.channel, text)) return false;
  PrintLine(run.state, text);
  return true;
}

// Closes the files of the action before the command is left.
void LeaveCommand(ActionRun& run) {
  CloseChannel(run.state, kRoomChannel);
  if (run.channel != kRoomChannel) CloseChannel(run.state, run.channel);
}

// Ends the program, or asks for the restart when the player wants to try again.
void EndGame(ActionRun& run, std::string_view firstText) {
  GameState& state = run.state;
  PrintLine(state, std::string(firstText) + NumberToText(state.score) + " out of possible " +
                       NumberToText(state.maximumPoints) + ".");
  const std::string answer = PromptLine(state, "Try again? (Y/N) ");
  LeaveCommand(run);
  if (UpperCase(answer) != "Y") return RequestProgramEnd(state);
  RequestRestart(state);
}

void AddToScore(ActionRun& run, std::string_view argument) {
  GameState& state = run.state;
  double added = 0;
  TextToNumber(state, argument, added);
  int16_t newScore = state.score;
  RoundToInteger(state, double(state.score) + added, newScore);
  state.score = newScore;
  Trace(state, argument);
  const int row = CursorRow(state);
  DrawStatusLine(state, state.roomTitle);
  MoveCursor(state, row, 1);
}

void SetSkipCondition(ActionRun& run, std::string_view condition) {
  double value = 0;
  TextToNumber(run.state, condition, value);
  if (value == 1) {
    run.skipWhen = SkipWhen::NotCarried;
  } else if (value == 0) {
    run.skipWhen = SkipWhen::Carried;
  }
}

// Executes the current statement; false when the file's data ended inside it. After a statement
// that ends the room the caller stops.
bool ExecuteStatement(ActionRun& run) {
  GameState& state = run.state;
  const DecodedStatement decoded = DecodeStatement(run.statement);
  const std::string_view argument = decoded.argument;
  switch (decoded.statement) {
    case Statement::None:
    case Statement::End:
      return true;
    case Statement::Goto:
      LeaveCommand(run);
      RequestRoomChange(state, argument);
      return true;
    case Statement::Score:
      AddToScore(run, argument);
      return true;
    case Statement::Say:
      PrintLine(state, argument);
      return true;
    case Statement::Item: {
      const std::string item(argument);
      if (!HasItem(state, item)) {
        AddItem(state, item);
        return PrintNextText(run);
      }
      Trace(state, "has item");
      return SkipField(state, run.channel) && PrintNextText(run);
    }
    case Statement::RemoveItem: {
      const std::string item(argument);
      if (!HasItem(state, item)) {
        PrintLine(state, "You don`t have that.");
        return true;
      }
      RemoveItem(state, item);
      return PrintNextText(run);
    }
    case Statement::Wait:
      PrintLine(state, "Press any key...");
      WaitForKey(state);
      return true;
    case Statement::CheckItem: {
      SetSkipCondition(run, decoded.condition);
      const bool carried = HasItem(state, std::string(argument));
      const bool skip = run.skipWhen == SkipWhen::Carried ? carried : !carried;
      // A skip that meets the end of the file ends the action.
      return skip ? SkipField(state, run.channel) : true;
    }
    case Statement::Lose:
      EndGame(run, "You have lost the game. Your final score is ");
      return true;
    case Statement::Win:
      EndGame(run, "You have won the game. your final score is ");
      return true;
  }
  return true;
}

// Reads on from the channel's position to the field "@" + name; false at the end of the data.
bool FindBlock(GameState& state, const std::string& name, int channel) {
  return ReadOnToField(state, channel, "@" + name);
}
}  // namespace

bool RunAction(GameState& state, const std::string& name, int channel) {
  if (!FindBlock(state, name, channel)) return false;
  Trace(state, "action ", name, " found");
  ActionRun run{state, channel, std::string()};
  for (;;) {
    if (run.statement == "END") return true;
    if (!ExecuteStatement(run) || RoomIsOver(state)) return true;
    // A block whose fields run out before its "END" ends with the data.
    if (!ReadNextField(state, channel, run.statement)) return true;
  }
}

}  // namespace lorvex
