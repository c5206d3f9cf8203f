// The game header: a folder is a game when its "int.vex" starts with the signature; the header
// gives the title, the first room, the character's name and the maximum points.
#include "start_up/game_header.h"

#include <string>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "files/numbers.h"
#include "language/letter_case.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "inventory/inventory_store.h"
#include "savegame/save_game_store.h"

namespace lorvex {

namespace {
// Opens the header and checks its signature, asking to try again while it is wrong.
void OpenRecognisedHeader(GameState& state, const std::string& folder) {
  const std::string headerPath = HeaderPath(folder);
  for (;;) {
    OpenChannel(state, headerPath, kHeaderChannel, ChannelMode::Read);
    Trace(state, "opened " + headerPath);
    std::string signature;
    ReadNextField(state, kHeaderChannel, signature);
    if (signature == "[LORVEX]") {
      PrintLine(state, "Game recognized. Loading...");
      return;
    }
    CloseChannel(state, kHeaderChannel);
    const std::string answer = PromptLine(state, "Game not recognized, try again? (Y/N) ");
    if (UpperCase(answer) != "Y") return RequestProgramEnd(state);
  }
}
}  // namespace

void StartGame(GameState& state, const std::string& folder) {
  ArmTrap(state, Trap::GameNotFound);
  state.currentFileName = "INT.VEX";
  OpenRecognisedHeader(state, folder);
  if (RoomIsOver(state)) return;
  // One player a game: a second program on the same folder would mix its inventory and saves
  // with this one's, so it ends before it touches any file. Every file of the game after the
  // header comes from the folder held.
  const FolderHold hold = HoldFolder(state, GameFolderPath(folder));
  if (hold == FolderHold::Taken) {
    PrintLine(state, "This game is already being played in another window.");
    PrintLine(state, "Press any key to exit...");
    WaitForKey(state);
    return RequestProgramEnd(state);
  }
  if (hold == FolderHold::Unlocked) {
    PrintLine(state,
              "This game's folder cannot be locked here, so a second player of the game in "
              "another window would not be stopped.");
  }

  ReadNextField(state, kHeaderChannel, state.gameTitle);
  std::string firstRoom;
  ReadNextField(state, kHeaderChannel, firstRoom);
  ReadNextField(state, kHeaderChannel, state.characterName);
  std::string maximumText;
  ReadNextField(state, kHeaderChannel, maximumText);
  double maximum = 0;
  TextToNumber(state, maximumText, maximum);
  RoundToInteger(state, maximum, state.maximumPoints);

  ClearInventory(state);
  CompleteRecordedSaves(state);
  Trace(state, "game name: " + state.gameTitle);
  Trace(state, "first room to run: " + firstRoom);
  Trace(state, "charater's name: " + state.characterName);
  Trace(state, "maximum points:" + NumberToText(state.maximumPoints));
  CloseChannel(state, kHeaderChannel);
  Trace(state, "file closed");

  PrintLine(state, "`" + state.gameTitle + "` loaded successfully.");
  PrintLine(state, "Press any key...");
  WaitForKey(state);
  RequestRoomChange(state, firstRoom);
}

}  // namespace lorvex
