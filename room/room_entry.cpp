// Entering a room and rendering its description markup. The room file stays open on channel 1
// while the player is in the room; LOOK and the action lookup read it again.
#include "room/room_entry.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/game_files.h"
#include "inventory/inventory_store.h"
#include "language/markers.h"
#include "room/command_loop.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {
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
  // The search for "&DESC" may start below it (LOOK) and wraps to the top at the end of the
  // file once (the reader trap rewinds the room file); a second end of the file means the room
  // has no description.
  if (!ReadNextFieldsUntil(state, kRoomChannel, "&DESC") &&
      !ReadNextFieldsUntil(state, kRoomChannel, "&DESC")) {
    return;
  }
  // Each line is looked at where it stands in the room file's read-ahead: the view holds until
  // the next field is read.
  std::string_view field;
  for (;;) {
    // A description without "%H" ends with the room file.
    if (!ViewNextField(state, kRoomChannel, field)) return;
    const DecodedMarker decoded = DecodeMarker(field);
    switch (decoded.marker) {
      case Marker::Jump: {
        const std::string nextRoom(decoded.argument);
        PauseForKey(state);
        CloseChannel(state, kRoomChannel);
        RequestRoomChange(state, nextRoom);
        return;
      }
      case Marker::Pause:
        PauseForKey(state);
        break;
      case Marker::IfCarried:
        if (HasItem(state, std::string(decoded.argument))) SkipField(state, kRoomChannel);
        break;
      case Marker::IfNotCarried:
        if (!HasItem(state, std::string(decoded.argument))) SkipField(state, kRoomChannel);
        break;
      case Marker::Give:
        AddItem(state, std::string(decoded.argument));
        break;
      case Marker::End:
        return;
      case Marker::Text:
        PrintLine(state, field);
        break;
    }
  }
}

}  // namespace lorvex
