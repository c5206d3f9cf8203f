// Reading a game folder for the checker. Every file goes through the player's channel layer and
// field reader, so the checker sees the very fields, name rules and end-of-data marks the player
// sees; before a file is opened its kind and size are looked at, so that a FIFO, a link or a huge
// file is reported instead of read.
#include "check/game_model.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "check/line_ends.h"
#include "check/read_only_file_system.h"
#include "check/statements.h"
#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/name_rules.h"
#include "files/numbers.h"
#include "host/host.h"
#include "host/path_names.h"
#include "language/names.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex::check {

namespace fs = std::filesystem;

namespace {

constexpr int kReadChannel = 1;
constexpr uint64_t kLargestFileChecked = 64ull << 20;
constexpr char kEndOfDataMark = 0x1A;

// The names in a folder, listed once per check.
using Listings = std::map<fs::path, std::vector<std::string>>;

const std::vector<std::string>& NamesIn(Listings& listings, const fs::path& folder) {
  const auto [it, inserted] = listings.try_emplace(folder);
  if (inserted) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      it->second.push_back(entry->path().filename().string());
    }
    std::sort(it->second.begin(), it->second.end());
  }
  return it->second;
}

// The entry a name means in a folder, as the player's name rules find it: an exact match, else
// the first in byte order of the names that differ only in the case of a to z.
std::optional<std::string> FindEntry(Listings& listings, const fs::path& folder,
                                     const std::string& name) {
  const auto& names = NamesIn(listings, folder);
  if (std::binary_search(names.begin(), names.end(), name)) return name;
  const std::string* found =
      FindByName(names, name, [](const std::string& entry) -> std::string_view { return entry; });
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Moves into a folder for the time of a check and comes back.
class FolderVisit {
 public:
  explicit FolderVisit(const fs::path& folder) {
    std::error_code error;
    previous_ = fs::current_path(error);
    fs::current_path(folder, error);
    ok_ = !error;
  }
  ~FolderVisit() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  bool ok() const { return ok_; }

 private:
  fs::path previous_;
  bool ok_ = false;
};

void ComputeLines(SourceFile& file) {
  file.lineStarts.assign(1, 0);
  for (size_t i = 0; i < file.bytes.size(); ++i) {
    if (file.bytes[i] == '\n') file.lineStarts.push_back(i + 1);
  }
  const size_t mark = file.bytes.find(kEndOfDataMark);
  file.dataEnd = mark == std::string::npos ? file.bytes.size() : mark;
}

struct Loader {
  Game& game;
  Reporter& reporter;
  fs::path folder;  // the game folder on disk, relative to the folder we stand in
  ReadOnlyFileSystem disk;
  Host host;
  GameState state;
  std::set<std::string> loadedRooms;
  Listings listings;

  Loader(Game& g, Reporter& r, fs::path f) : game(g), reporter(r), folder(std::move(f)) {
    host.files = &disk;
    state.host = &host;
  }

  void ReportUnreadable(const std::string& shown, const std::string& why,
                        const char* name = "unreadable", Severity severity = Severity::Error) {
    Diagnostic d;
    game.files.push_back(SourceFile{});
    SourceFile& placeholder = game.files.back();
    placeholder.shownPath = shown;
    ComputeLines(placeholder);
    d.place = {&placeholder, 0};
    d.severity = severity;
    d.name = name;
    d.message = why;
    reporter.Report(std::move(d));
  }

  // Looks the names of a path below the game folder up on disk as the player would, to see
  // what would be opened; onDisk and shown follow them as far as they are found.
  bool FindOnDisk(const std::string& relative, fs::path& onDisk, std::string& shown) {
    return EveryPathName(relative, [&](std::string_view piece, bool) {
      if (piece.empty() || piece == ".") return true;
      const std::string name(piece);
      const auto entry =
          name == ".." ? std::optional<std::string>{} : FindEntry(listings, onDisk, name);
      if (!entry) return false;
      onDisk /= *entry;
      shown += "/" + *entry;
      return true;
    });
  }

  // The bytes and the fields of the file open on the read channel, which it closes.
  void ReadOpenFile(SourceFile& file) {
    FileChannel& channel = state.channels.channels[kReadChannel];
    uint64_t size = 0;
    disk.FileSize(channel.handle, size);
    size = std::min(size, kLargestFileChecked);
    file.bytes.resize(size_t(size));
    size_t got = 0;
    if (disk.ReadAt(channel.handle, 0, file.bytes.data(), file.bytes.size(), got) !=
        HostError::None) {
      got = 0;
    }
    file.bytes.resize(got);
    ComputeLines(file);
    // The fields, exactly as the player's plain read gives them.
    auto readFields = [&] {
      for (;;) {
        Field field;
        const long beforeRead = state.trap.failureCount;
        ReadField(state, kReadChannel, field.text, &field.offset);
        if (state.trap.failureCount != beforeRead) break;
        field.comment = !field.text.empty() && field.text[0] == '#';
        file.fields.push_back(std::move(field));
      }
    };
    readFields();
    const CrLfCopy copy = CopyWithCrLf(file.bytes, file.dataEnd);
    if (copy.bareLineFeeds > 0) {
      // One report for the line ends (at the field the player runs together), and every other
      // check on the lines as written.
      file.bareLineFeeds = copy.bareLineFeeds;
      file.crLfLineEnds = copy.crLfLineEnds;
      file.firstBareLineFeed = BareLineFeeds(file.bytes, file.dataEnd).front();
      for (const Field& field : file.fields) {
        if (field.offset <= file.firstBareLineFeed) file.joinedByLineFeed = field.text;
      }
      file.fields.clear();
      disk.Serve(channel.handle, copy.bytes);
      RewindChannel(state, kReadChannel);
      readFields();
      for (Field& field : file.fields) field.offset = copy.OriginalOffset(field.offset);
    }
    CloseChannel(state, kReadChannel);
  }

  // Reads one file of the game (a path below the game folder, with "/" between names). Gives
  // nullptr and the player's failure number when the player cannot open it; a file the checker
  // will not open (a link, a FIFO, a huge file) is reported and gives nullptr with failure -1.
  SourceFile* ReadGameFile(const std::string& relative, int& failure) {
    failure = 0;
    fs::path onDisk = folder;
    std::string shown = game.shownFolder;
    const bool found = FindOnDisk(relative, onDisk, shown);
    if (found) {
      std::error_code error;
      const fs::file_status status = fs::symlink_status(onDisk, error);
      if (fs::is_symlink(status)) {
        failure = -1;
        ReportUnreadable(shown,
                         "is a link: the player opens no links, so this file cannot be read");
        return nullptr;
      }
      if (!fs::is_regular_file(status)) {
        failure = -1;
        if (!fs::is_directory(status)) {
          ReportUnreadable(shown, "is not a plain file (a FIFO, a device or a socket); not read");
          return nullptr;
        }
      } else if (const uintmax_t size = fs::file_size(onDisk, error);
                 !error && size > kLargestFileChecked) {
        failure = -1;
        ReportUnreadable(shown, "holds " + std::to_string(size) +
                                    " bytes, more than a game file can sensibly hold; not read");
        return nullptr;
      }
      if (failure == -1) failure = 0;
    } else {
      shown = game.shownFolder + "/" + relative;
      // Missing on disk: the player's open below tells the failure without opening anything,
      // unless the name leads elsewhere, which the name rules decide.
      if (relative.find_first_of("\\") != std::string::npos) {
        failure = kFileNotFound;
        return nullptr;
      }
    }

    const long before = state.trap.failureCount;
    OpenChannel(state, "./" + game.engineFolder + "/" + relative, kReadChannel, ChannelMode::Read);
    if (state.trap.failureCount != before) {
      failure = state.trap.lastFailure;
      if (found && failure == kBadFileName) {
        ReportUnreadable(shown,
                         "the file's name breaks the player's file name rules: it is never opened",
                         "stray-file", Severity::Warning);
      } else if (found) {
        ReportUnreadable(shown, "cannot be opened: " + std::string(FailureMessage(failure)));
        failure = -1;
      }
      return nullptr;
    }
    game.files.push_back(SourceFile{});
    SourceFile& file = game.files.back();
    file.shownPath = shown;
    file.enginePath = game.engineFolder + shown.substr(game.shownFolder.size());
    ReadOpenFile(file);
    return &file;
  }

  void ReadHeader() {
    int failure = 0;
    game.header = ReadGameFile("int.vex", failure);
    if (game.header == nullptr) {
      if (failure != -1) {
        game.files.push_back(SourceFile{});
        SourceFile& missing = game.files.back();
        missing.shownPath = game.shownFolder + "/int.vex";
        ComputeLines(missing);
        Diagnostic d;
        d.place = {&missing, 0};
        d.severity = Severity::Error;
        d.name = "header";
        d.message = "the game has no header file int.vex: the player shows \"Game not found\"";
        reporter.Report(std::move(d));
      }
      return;
    }
    // Five comment-skipping reads; at the end of the data a read gives an empty field and the
    // reads after it start again from the top.
    std::vector<size_t> order;
    for (size_t i = 0; i < game.header->fields.size(); ++i) {
      if (!game.header->fields[i].comment) order.push_back(i);
    }
    std::vector<std::string> values;
    std::vector<uint64_t> offsets;
    size_t next = 0;
    while (values.size() < 5) {
      if (next < order.size()) {
        values.push_back(game.header->fields[order[next]].text);
        offsets.push_back(game.header->fields[order[next]].offset);
        ++next;
      } else {
        values.push_back("");
        offsets.push_back(game.header->dataEnd);
        next = 0;
      }
    }
    game.signature = values[0];
    game.title = values[1];
    game.firstRoom = values[2];
    game.character = values[3];
    game.maximumText = values[4];
    game.firstRoomPlace = {game.header, offsets[2]};
    game.headerRead = true;
    const ParsedNumber parsed = ParseNumber(game.maximumText);
    double rounded = std::nearbyint(parsed.value);
    if (parsed.failure == 0 && rounded >= -32768 && rounded <= 32767) {
      game.maximumPoints = int16_t(rounded);
    }
  }

  void ParseRoomStructure(Room& room) {
    const SourceFile& file = *room.file;
    size_t counted = 0;
    for (size_t i = 0; i < file.fields.size(); ++i) {
      const Field& field = file.fields[i];
      if (field.comment) continue;
      if (++counted == 2) {
        room.title = field.text;
        room.titleField = i;
      }
      if (!room.descStart && field.text == "&DESC") room.descStart = i;
      if (room.descStart && !room.descEnd && i > *room.descStart && field.text == "%H") {
        room.descEnd = i;
      }
      if (!room.actionStart && field.text == "[ACTION]") room.actionStart = i;
      if (room.actionStart && i > *room.actionStart && !field.text.empty() &&
          field.text[0] == '@') {
        room.blocks.push_back({field.text.substr(1), i});
      }
    }
  }

  // The rooms named by a block's GOTO statements, read the way the block runs when nothing is
  // skipped: the texts of ITEM and RMITEM are not statements.
  void CollectGotos(const SourceFile& file, size_t from, size_t to) {
    for (size_t i = file.NextStatement(from); i < to; i = file.NextStatement(i + 1)) {
      const Field& field = file.fields[i];
      const Statement keyword = StatementOf(field.text);
      if (keyword == Statement::Goto) {
        game.references.push_back({ArgumentOf(field.text), {&file, field.offset}, "GOTO"});
      } else if (keyword == Statement::Item) {
        i = file.NextStatement(file.NextStatement(i + 1) + 1);
        if (i >= to) break;
      } else if (keyword == Statement::RemoveItem) {
        i = file.NextStatement(i + 1);
        if (i >= to) break;
      }
    }
  }

  void CollectReferences(const Room& room) {
    const SourceFile& file = *room.file;
    // Every description of the file: LOOK reads on from where the room file was left, and may
    // find one after the action section.
    bool inDescription = false;
    for (size_t i = 0; i < file.fields.size(); ++i) {
      const Field& field = file.fields[i];
      if (field.comment) continue;
      if (field.text == "&DESC") {
        inDescription = true;
      } else if (inDescription && MarkerOf(field.text) == Marker::End) {
        inDescription = false;
      } else if (inDescription && MarkerOf(field.text) == Marker::Jump) {
        game.references.push_back({MarkerArgument(field.text), {&file, field.offset}, "%P"});
      }
    }
    if (room.actionStart) CollectGotos(file, *room.actionStart + 1, file.fields.size());
  }

  // Loads a room and, depth first, every room it names, in the order they are named. A stack,
  // not recursion: a chain of ten thousand rooms is one loop, each room looked at once.
  void LoadRoom(const std::string& first) {
    std::vector<std::string> work{first};
    while (!work.empty()) {
      const std::string id = std::move(work.back());
      work.pop_back();
      if (!loadedRooms.insert(id).second) continue;
      Room& room = game.rooms[id];
      room.id = id;
      int failure = 0;
      room.file = ReadGameFile("rooms/" + id + ".rm", failure);
      room.openFailure = failure;
      if (room.file == nullptr) continue;
      ParseRoomStructure(room);
      const size_t before = game.references.size();
      CollectReferences(room);
      for (size_t i = game.references.size(); i-- > before;) {
        if (loadedRooms.count(game.references[i].id) == 0) work.push_back(game.references[i].id);
      }
    }
  }

  void ListFolders() {
    if (auto rooms = FindEntry(listings, folder, "rooms")) {
      game.roomFileNames = NamesIn(listings, folder / *rooms);
    }
    if (auto saves = FindEntry(listings, folder, "SAVES");
        saves && fs::is_directory(folder / *saves)) {
      game.hasSavesFolder = true;
      game.saveFileNames = NamesIn(listings, folder / *saves);
    }
  }

  void ReadSavedGames() {
    for (const std::string& name : game.saveFileNames) {
      if (name.size() <= 4 || !SameIgnoringCase(name.substr(name.size() - 4), ".sav")) continue;
      int failure = 0;
      if (const SourceFile* file = ReadGameFile("SAVES/" + name, failure)) {
        game.savedStates.push_back(file);
      }
    }
  }

  void Load() {
    ListFolders();
    ReadSavedGames();
    ReadHeader();
    int failure = 0;
    game.actions = ReadGameFile("act.vex", failure);
    if (game.actions != nullptr) {
      for (size_t i = 0; i < game.actions->fields.size(); ++i) {
        const Field& field = game.actions->fields[i];
        if (!field.comment && !field.text.empty() && field.text[0] == '@') {
          game.globalBlocks.push_back({field.text.substr(1), i});
        }
      }
      CollectGotos(*game.actions, 0, game.actions->fields.size());
    }
    if (game.header != nullptr && game.signature == "[LORVEX]") {
      game.references.insert(game.references.begin(),
                             {game.firstRoom, game.firstRoomPlace, "the header"});
      LoadRoom(game.firstRoom);
    }
    const size_t named = game.references.size();
    for (size_t i = 0; i < named; ++i) LoadRoom(game.references[i].id);
    // Room files that nothing names are read too, so that their own mistakes show.
    std::set<std::string> loadedUpper;
    for (const auto& [roomId, room] : game.rooms) loadedUpper.insert(Upper(roomId));
    for (const std::string& name : game.roomFileNames) {
      if (name.size() > 3 && SameIgnoringCase(name.substr(name.size() - 3), ".rm")) {
        const std::string id = name.substr(0, name.size() - 3);
        if (loadedUpper.insert(Upper(id)).second) LoadRoom(id);
      }
    }
  }
};

}  // namespace

LineColumn SourceFile::PlaceOf(uint64_t offset) const {
  const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const size_t lineIndex = size_t(after - lineStarts.begin()) - 1;
  int column = 1;
  for (uint64_t at = lineStarts[lineIndex]; at < offset && at < bytes.size(); ++at) {
    column = bytes[size_t(at)] == '\t' ? ((column - 1) / 8 + 1) * 8 + 1 : column + 1;
  }
  return {int(lineIndex) + 1, column};
}

std::string_view SourceFile::LineText(int line) const {
  if (line < 1 || size_t(line) > lineStarts.size()) return {};
  const size_t start = size_t(lineStarts[size_t(line) - 1]);
  size_t end = bytes.find('\n', start);
  if (end == std::string::npos) end = bytes.size();
  if (end > start && bytes[end - 1] == '\r') --end;
  return std::string_view(bytes).substr(start, end - start);
}

size_t SourceFile::NextStatement(size_t index) const {
  while (index < fields.size() && fields[index].comment) ++index;
  return index;
}

Place PlaceOfField(const SourceFile& file, size_t index) {
  if (index >= file.fields.size()) return {&file, file.dataEnd};
  return {&file, file.fields[index].offset};
}

std::string TypedCommandFor(std::string_view name) {
  if (name.empty() || name.size() > 255 || Upper(name) != name) return "";
  if (name[0] == ' ' || name[0] == '\t' || name[0] == '\n' || name.back() == ' ') return "";
  if (name.find('"') != std::string_view::npos) return "";
  // A typed TAB becomes blanks and no key types another control character.
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "";
  }
  // A built-in command is carried out and never looked up.
  if (DecodeCommand(name).command != Command::Action) return "";
  std::string typed;
  for (char c : name) typed += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (typed.find(',') != std::string::npos) typed = "\"" + typed + "\"";
  // The prompt's own trimming decides what the command loop gets.
  const TrimmedField trimmed = TrimField(typed);
  if (trimmed.following != -1 || Upper(trimmed.value) != name) return "";
  return typed;
}

void LoadGame(const std::string& folder, Game& game, Reporter& reporter) {
  const fs::path path = fs::absolute(fs::path(folder)).lexically_normal();
  fs::path parent = path.parent_path();
  std::string name = path.filename().string();
  if (name.empty()) {  // "games/lighthouse/"
    name = parent.filename().string();
    parent = parent.parent_path();
  }
  game.shownFolder = folder;
  while (game.shownFolder.size() > 1 && game.shownFolder.back() == '/') game.shownFolder.pop_back();
  game.engineFolder = name;
  // A folder name the player's name rules refuse: no file of it can be opened, which is one
  // mistake, reported once at the folder.
  GameState rules;
  std::string joined;
  if (!CheckedPath(rules, "./" + name + "/int.vex", false, joined)) {
    game.files.push_back(SourceFile{});
    SourceFile& place = game.files.back();
    place.shownPath = game.shownFolder;
    place.isFolder = true;
    ComputeLines(place);
    Diagnostic d;
    d.place = {&place, 0};
    d.severity = Severity::Error;
    d.name = "header";
    d.message = "the folder's name '" + name +
                "' breaks the player's file name rules (no control characters, no \" + , : ; < "
                "= > [ ] |): it opens none of the game's files and shows \"Game not found\"";
    d.fixIt = "rename the folder";
    reporter.Report(std::move(d));
    return;
  }
  FolderVisit visit(parent);
  if (!visit.ok()) return;
  Loader loader(game, reporter, fs::path(name));
  loader.Load();
}

}  // namespace lorvex::check
