// Entering a room and rendering its description markup. The room file stays open on channel 1
// while the player is in the room; LOOK and the action lookup read it again.
#include "room/room_entry.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "inventory/inventory_store.h"
#include "room/command_loop.h"

namespace lorvex {

namespace {
// A marker's argument runs from its fourth character; the third is a separator, whatever it is.
std::string MarkerArgument(const std::string& field) {
  return field.size() > 3 ? field.substr(3) : std::string();
}

void PauseForKey(GameState& state) {
  PrintLine(state, "Press any key to continue...");
  WaitForKey(state);
}
}  // namespace

void ReopenRoomFileIfClosed(GameState& state) {
  if (IsChannelOpen(state, kRoomChannel)) return;
  state.currentFileName = state.currentRoomId + ".RM";
  OpenChannel(state, RoomPath(state.gameFolder, state.currentRoomId), kRoomChannel,
              ChannelMode::Read);
}

void ResumeRoom(GameState& state) {
  PrintLine(state, "");
  RunCommandLoop(state);
}

void RunRoom(GameState& state, const std::string& roomId) {
  state.currentFileName = roomId + ".RM";
  const std::string path = RoomPath(state.gameFolder, roomId);
  Trace(state, "opening ", path);
  OpenChannel(state, path, kRoomChannel, ChannelMode::Read);

  std::string signature;
  ReadNextField(state, kRoomChannel, signature);
  if (signature == "[LORVEX ROOM]") Trace(state, "room recognized");
  std::string title;
  ReadNextField(state, kRoomChannel, title);
  Trace(state, "room title: ", title);
  state.roomTitle = title;
  state.currentRoomId = roomId;

  ClearWindow(state);
  DrawStatusLine(state, title);
  RewindKeepingReadAhead(state, kRoomChannel);
  RenderDescription(state);
  if (RoomIsOver(state)) return;
  PrintLine(state, "");
  RunCommandLoop(state);
}

void RenderDescription(GameState& state) {
  std::string field;
  // The search for "&DESC" may start below it (LOOK) and wraps to the top at the end of the
  // file once; a second end of the file means the room has no description.
  int endsOfFile = 0;
  while (field != "&DESC") {
    if (!ReadNextField(state, kRoomChannel, field) && ++endsOfFile == 2) return;
  }
  for (;;) {
    // A description without "%H" ends with the room file.
    if (!ReadNextField(state, kRoomChannel, field)) return;
    const std::string_view marker = std::string_view(field).substr(0, 2);
    if (marker == "%P") {
      PauseForKey(state);
      CloseChannel(state, kRoomChannel);
      RequestRoomChange(state, MarkerArgument(field));
      return;
    } else if (field == "%S") {
      PauseForKey(state);
    } else if (marker == "%I") {
      if (HasItem(state, MarkerArgument(field))) SkipField(state, kRoomChannel);
    } else if (marker == "%N") {
      if (!HasItem(state, MarkerArgument(field))) SkipField(state, kRoomChannel);
    } else if (marker == "%G") {
      AddItem(state, MarkerArgument(field));
    } else if (field == "%H") {
      return;
    } else {
      PrintLine(state, field);
    }
  }
}

}  // namespace lorvex
