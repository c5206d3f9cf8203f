// The command loop: the prompt, the five built-in commands, and every other command looked up
// as an action, first in the room file's action section and then in the global action file.
#include "room/command_loop.h"

#include <string>

#include "action/action_runner.h"
#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "inventory/inventory_store.h"
#include "room/room_entry.h"
#include "savegame/save_game_store.h"

namespace lorvex {

namespace {
// The save name: characters 6 to 13 of the upper-cased command; the fifth is dropped.
std::string SaveNameOf(const std::string& upperCommand) {
  return upperCommand.size() > 5 ? upperCommand.substr(5, 8) : std::string();
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Runs one command; the built-ins are tested in this order. A command that ends the room (LOOK
// meeting "%P", a load, an action) shows nothing after that.
void DispatchCommand(GameState& state, const std::string& command) {
  const std::string upper = UpperCase(command);
  if (upper == "LOOK") {
    ReopenRoomFileIfClosed(state);
    RenderDescription(state);
    if (RoomIsOver(state)) return;
    PrintLine(state, "");
  } else if (upper == "SAVE") {
    PrintLine(state,
              "To save a game, type `SAVE` and the name (UP TO 8 CHARACTERS ONLY) of the "
              "savegame. If that savegame exists, IT WILL BE OVERWRITTEN.");
    PrintLine(state, "");
  } else if (StartsWith(upper, "SAVE")) {
    SaveGame(state, SaveNameOf(upper));
    PrintLine(state, "");
  } else if (upper == "LOAD") {
    PrintLine(state, "To load a game, type `LOAD` and the name of the savegame.");
    PrintLine(state, "");
  } else if (StartsWith(upper, "LOAD")) {
    LoadGame(state, SaveNameOf(upper));
    if (RoomIsOver(state)) return;
    PrintLine(state, "");
  } else if (upper == "QUIT") {
    EndProgram(state);
  } else if (upper == "INV") {
    ListInventory(state);
  } else if (!command.empty()) {
    LookUpAction(state, command);
  }
}
}  // namespace

void RunCommandLoop(GameState& state) {
  do {
    PrintText(state, state.characterName);
    DispatchCommand(state, PromptLine(state, "> "));
  } while (!RoomIsOver(state));
}

void ListInventory(GameState& state) {
  ArmTrap(state, Trap::Inventory);
  state.currentFileName = "INV.VEX";
  OpenChannel(state, InventoryPath(state.gameFolder), kInventoryChannel, ChannelMode::Read);
  PrintText(state, "You are carrying: ");
  std::string previous;
  bool anyRead = false;
  // Ends at the end of the file or a failed read, and also when the trap found no file and left
  // the channel closed: that lists as an empty inventory.
  while (IsChannelOpen(state, kInventoryChannel)) {
    std::string field;
    if (!StepSucceeded(state, [&] { ReadField(state, kInventoryChannel, field); })) break;
    if (!field.empty() && field[0] == '$') continue;
    if (field != previous) {
      if (anyRead) PrintText(state, ", ");
      PrintText(state, field);
    }
    previous = field;
    anyRead = true;
  }
  CloseChannel(state, kInventoryChannel);
  PrintLine(state, ".");
  PrintLine(state, "");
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
