// Entering a room: the room file on channel 1, the status line and the description markup.
#pragma once

#include <string>

namespace lorvex {

struct GameState;

// What the driver loop runs for one room: the entry steps, the description, the command loop.
// Returns once the room is over (a room change, a restart or the program's end recorded in the
// state); otherwise ends only by a thrown request (back to the prompt, program end).
void RunRoom(GameState& state, const std::string& roomId);

// Back at the prompt of the room the player is in, after a command was broken off (a load that
// failed); returns once the room is over, as RunRoom.
void ResumeRoom(GameState& state);

// Opens the current room's file again when it is closed (after a load whose saved room has no
// file), so that LOOK and the action lookup read the room the player is in.
void ReopenRoomFileIfClosed(GameState& state);

// Renders the description from channel 1's read position: on to "&DESC", then up to "%H", or
// up to a "%P" that ends the room.
void RenderDescription(GameState& state);

}  // namespace lorvex
