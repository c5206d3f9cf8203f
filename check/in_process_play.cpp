/*
 * Runs the player's own channel, field-reading and start-up code on files held in a
 * MemoryFileSystem, with Host callbacks in place of keyboard and screen. Each run builds its own
 * files, host and GameState, and the host has to outlive the state that points to it. PlayLines is
 * PlayInMemory with a fixed list as its source; what a play leaves behind is copied into a
 * PlayResult before its state and files go.
 */
#include "check/in_process_play.h"

#include "check/memory_file_system.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "host/host.h"
#include "host/screen.h"
#include "start_up/start_up.h"
#include "state/control.h"
#include "state/game_state.h"

namespace lorvex::check {

namespace {
constexpr int kInventoryReadChannel = 2;
constexpr int kRoomFileChannel = 1;
}  // namespace

std::vector<std::string> InventoryFieldsOf(const std::string& item) {
  MemoryFileSystem files;
  // The inventory's line as the player writes it.
  files.AddFile("inv.vex", item + "\r\n");
  Host host;
  host.files = &files;
  std::vector<std::string> fields;
  GameState state;
  state.host = &host;
  OpenChannel(state, "inv.vex", kInventoryReadChannel, ChannelMode::Read);
  while (IsChannelOpen(state, kInventoryReadChannel)) {
    std::string field;
    const long before = state.trap.failureCount;
    ReadField(state, kInventoryReadChannel, field);
    // A failed read is told by the trap's failure count having moved; what it left in the field is
    // dropped.
    if (state.trap.failureCount != before) break;
    fields.push_back(std::move(field));
  }
  CloseChannel(state, kInventoryReadChannel);
  return fields;
}

bool PromptGives(const std::string& typed, const std::string& command) {
  const TrimmedField trimmed = TrimField(typed);
  return trimmed.following == -1 && trimmed.value == command;
}

PlayResult PlayInMemory(const Game& game, const LineSource& source, size_t mostLines) {
  MemoryFileSystem files;
  for (const SourceFile& file : game.files) {
    if (!file.enginePath.empty()) files.AddFile(file.enginePath, file.bytes);
  }
  // AddFile makes only the folders above a file, so a SAVES with nothing in it has to be added by
  // name.
  if (game.hasSavesFolder) files.AddFolder(game.engineFolder + "/SAVES");
  PlayResult result;
  size_t given = 0;
  Host host;
  host.lineMode = true;
  host.files = &files;
  host.readKey = [](bool) { return int(kKeyEndOfInput); };
  host.present = [](const Screen&) {};
  host.bell = [] {};
  host.transcript = [&](TranscriptEvent event, std::string_view text) {
    switch (event) {
      case TranscriptEvent::Text:
      case TranscriptEvent::Echo:
        result.transcript += text;
        break;
      case TranscriptEvent::LineEnd:
        result.transcript += "\n";
        break;
      case TranscriptEvent::StatusLine:
        break;
    }
  };
  host.readLine = [&]() -> std::optional<std::string> {
    // Tested before the source is asked: with a budget of 3 the fourth request sets cutOff, while
    // a source that runs dry earlier leaves it false.
    if (given >= mostLines) {
      result.cutOff = true;
      return std::nullopt;
    }
    std::optional<std::string> line = source(result.transcript);
    if (line) ++given;
    return line;
  };
  {
    GameState state;
    state.host = &host;
    try {
      // ProgramEndRequest counts as an ordinary end, and the results below are still read after
      // it; other exceptions go on to the caller.
      RunProgram(state);
    } catch (const ProgramEndRequest&) {
    }
    result.room = state.currentRoomId;
    result.score = state.score;
    const FileChannel& room = state.channels.channels[kRoomFileChannel];
    result.roomOpen = room.mode != ChannelMode::Closed;
    result.roomPosition = room.position;
  }
  if (const std::string* inventory = files.Bytes(game.engineFolder + "/inv.vex")) {
    result.inventory = *inventory;
  }
  result.won = result.transcript.find("You have won the game.") != std::string::npos;
  result.lost = result.transcript.find("You have lost the game.") != std::string::npos;
  result.linesTaken = given;
  return result;
}

PlayResult PlayLines(const Game& game, const std::vector<std::string>& lines) {
  size_t next = 0;
  // The budget is one more than the list holds: with 2 lines the third request still reaches the
  // source, which ends the input, so cutOff stays false.
  return PlayInMemory(
      game,
      [&](const std::string&) -> std::optional<std::string> {
        if (next >= lines.size()) return std::nullopt;
        return lines[next++];
      },
      lines.size() + 1);
}

}  // namespace lorvex::check
