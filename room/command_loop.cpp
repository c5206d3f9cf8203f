// The command loop: the prompt, the five built-in commands, and every other command looked up
// as an action, first in the room file's action section and then in the global action file.
#include "room/command_loop.h"

#include <string>

#include "action/action_runner.h"
#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "inventory/inventory_store.h"
#include "language/commands.h"
#include "language/letter_case.h"
#include "room/room_entry.h"
#include "savegame/save_game_store.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {
// Runs one command; the built-ins are tested in the language's order. A command that ends the
// room (LOOK meeting "%P", a load, an action) shows nothing after that.
void DispatchCommand(GameState& state, const std::string& command) {
  const std::string upper = UpperCase(command);
  const DecodedCommand decoded = DecodeCommand(upper);
  switch (decoded.command) {
    case Command::Look:
      ReopenRoomFileIfClosed(state);
      RenderDescription(state);
      if (RoomIsOver(state)) return;
      PrintLine(state, "");
      break;
    case Command::SaveHelp:
      PrintLine(state,
                "To save a game, type `SAVE` and the name (UP TO 8 CHARACTERS ONLY) of the "
                "savegame. If that savegame exists, IT WILL BE OVERWRITTEN.");
      PrintLine(state, "");
      break;
    case Command::Save:
      SaveGame(state, std::string(decoded.saveName));
      PrintLine(state, "");
      break;
    case Command::LoadHelp:
      PrintLine(state, "To load a game, type `LOAD` and the name of the savegame.");
      PrintLine(state, "");
      break;
    case Command::Load:
      LoadGame(state, std::string(decoded.saveName));
      if (RoomIsOver(state)) return;
      PrintLine(state, "");
      break;
    case Command::Quit:
      RequestProgramEnd(state);
      break;
    case Command::Inventory:
      ListInventory(state);
      break;
    case Command::Empty:
      break;
    case Command::Action:
      LookUpAction(state, command);
      break;
  }
}
}  // namespace

void RunCommandLoop(GameState& state) {
  do {
    PrintText(state, state.characterName);
    DispatchCommand(state, PromptLine(state, "> "));
  } while (!RoomIsOver(state));
}

void LookUpAction(GameState& state, const std::string& command) {
  ReopenRoomFileIfClosed(state);
  RewindChannel(state, kRoomChannel);
  // The first field is read before the end of the file is tested; the search goes on from it.
  std::string field;
  const bool hasActionSection =
      ReadNextField(state, kRoomChannel, field) &&
      (field == "[ACTION]" || ReadOnToField(state, kRoomChannel, "[ACTION]"));
  if (!hasActionSection) {
    RewindChannel(state, kRoomChannel);
    Trace(state, "actions not found");
    return;
  }
  Trace(state, "actions found");
  const std::string upper = UpperCase(command);
  state.currentFileName = state.currentRoomId + ".RM";
  bool found = RunAction(state, upper, kRoomChannel);
  if (RoomIsOver(state)) return;
  if (!found) {
    state.currentFileName = "ACT.VEX";
    OpenChannel(state, GlobalActionsPath(state.gameFolder), kGlobalActionChannel,
                ChannelMode::Read);
    found = RunAction(state, upper, kGlobalActionChannel);
    // The action closed the file itself when it ended the room.
    if (RoomIsOver(state)) return;
    CloseChannel(state, kGlobalActionChannel);
  }
  if (!found) PrintLine(state, "I don`t know what `" + command + "` means.");
  PrintLine(state, "");
}

}  // namespace lorvex
