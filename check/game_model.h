// What the checker knows of a game folder: every file read through the player's own channels and
// field reader, each field with the place where it starts, and the game's rooms, descriptions and
// action blocks as the player will find them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostics.h"

namespace lorvex::check {

struct Field {
  std::string text;      // the value the player's read gives
  uint64_t offset = 0;   // where the field starts in the file
  bool comment = false;  // the comment-skipping read passes over it
};

struct LineColumn {
  int line = 1;
  int column = 1;
};

struct SourceFile {
  std::string shownPath;   // as written in diagnostics
  std::string enginePath;  // the game folder's name and the names on disk, as the player opens it
  bool isFolder = false;   // stands for a folder: diagnostics there have no line
  std::string bytes;       // the whole file as it is on disk
  uint64_t dataEnd = 0;    // the end of the data: the size, or the first 0x1A
  std::vector<Field> fields;
  std::vector<uint64_t> lineStarts;  // offsets of the first byte of every line (LF-separated)
  // Lines ended by LF alone, which the player runs together: how many, where the first is, and
  // the field the player reads there (beside the lines that end in CR LF). The fields above are
  // then read as if every line ended in CR LF, their offsets still those of the file on disk.
  uint64_t bareLineFeeds = 0;
  uint64_t firstBareLineFeed = 0;
  uint64_t crLfLineEnds = 0;
  std::string joinedByLineFeed;

  // Line and column of an offset, counted from 1, tab stops every 8.
  LineColumn PlaceOf(uint64_t offset) const;
  std::string_view LineText(int line) const;  // without its line end
  // The index of the next field at or after index that is not a comment, or fields.size().
  size_t NextStatement(size_t index) const;
};

// One action block: its "@" field and the name after "@".
struct Block {
  std::string name;
  size_t field = 0;  // index of the "@" field
};

struct Room {
  std::string id;
  SourceFile* file = nullptr;  // nullptr when the player cannot open the room's file
  int openFailure = 0;         // the failure number the player meets opening it
  std::string title;
  size_t titleField = 0;
  std::optional<size_t> descStart;    // index of the "&DESC" field
  std::optional<size_t> descEnd;      // index of the "%H" that ends the description
  std::optional<size_t> actionStart;  // index of the "[ACTION]" field
  std::vector<Block> blocks;          // in file order, from "[ACTION]" on
};

// A place that names a room: the header, a "%P" marker or a GOTO statement.
struct RoomReference {
  std::string id;
  Place place;
  std::string how;  // "the header", "%P", "GOTO"
};

struct Game {
  std::string shownFolder;   // as given on the command line
  std::string engineFolder;  // the folder name the player would be given
  SourceFile* header = nullptr;
  SourceFile* actions = nullptr;  // act.vex, when there is one
  std::vector<Block> globalBlocks;
  std::deque<SourceFile> files;       // every file read
  std::map<std::string, Room> rooms;  // by identifier, as named
  std::vector<RoomReference> references;
  std::vector<std::string> roomFileNames;  // the names found in rooms/
  std::vector<std::string> saveFileNames;  // the names found in SAVES/
  bool hasSavesFolder = false;
  std::vector<const SourceFile*> savedStates;  // the .sav files shipped in SAVES

  // The header's fields as the player reads them.
  std::string signature, title, firstRoom, character, maximumText;
  int16_t maximumPoints = 0;
  bool headerRead = false;
  Place firstRoomPlace;
};

// Reads the game folder: the header, every room it can reach or finds in rooms/, and act.vex.
// What cannot be read is reported; nothing is ever written.
void LoadGame(const std::string& folder, Game& game, Reporter& reporter);

// A block's place, and what a field's place is.
Place PlaceOfField(const SourceFile& file, size_t index);

// The command a player types to reach a block name, or empty when no typed line reaches it.
std::string TypedCommandFor(std::string_view blockName);

}  // namespace lorvex::check
