// Turns arbitrary bytes into a whole game folder plus a keyboard script, and plays it in a
// sandbox: a fresh temporary folder holding the play folder (the current directory of the run)
// and a sibling "outside" folder with a canary file. The fuzz target and the replay tests share
// this code, so a finding replays exactly as it was found.
//
// Input format: sections separated by the line "==" (the bytes "\n==\n"), in this order:
//   0 int.vex        1 act.vex        2 typed lines (one per line, at most kMaxTypedLines)
//   3..6 rooms/r0.rm .. rooms/r3.rm; a room section that starts with the line "=room ID" is
//     rooms/ID.rm instead (ID: letters, digits, "-" and "_", at most eight)
//   7 and later: the game has a SAVES folder; each such section is one file in it, its first
//     line the file name and the rest the content (an empty section only makes the folder).
// An input that starts with the line "=fail N E" makes file-system call N of the run fail with
// host error number E (1 to 9, as HostError counts them). A file section that is exactly "-"
// leaves the file out. In file contents a line feed not preceded by a carriage return becomes
// CR LF, unless the section starts with the line "=raw", which keeps the rest byte for byte.
// Room identifiers named by the header's first room field, by "%P" or by GOTO get a room file
// too (a copy of one of the room sections), so that play moves between rooms without the
// fuzzer having to guess their names. The harness types the game folder itself; the typed
// lines answer every prompt and key wait after it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_channel.h"
#include "host/host.h"
#include "platform/posix_file_system.h"
#include "start_up/start_up.h"
#include "state/control.h"
#include "state/game_state.h"
#include "tests/fault_injecting_file_system.h"
#include "tests/memory_file_system.h"
#include "tests/scripted_host.h"
#include "tests/temporary_folder.h"

namespace lorvex::fuzzing {

constexpr std::string_view kSectionSeparator = "\n==\n";
constexpr std::string_view kRawMarker = "=raw\n";
constexpr std::string_view kRoomMarker = "=room ";
constexpr std::string_view kFailMarker = "=fail ";
constexpr size_t kMaxTypedLines = 50;
constexpr size_t kMaxTypedLineLength = 160;
constexpr size_t kRoomSections = 4;
constexpr size_t kMaxTranscript = 256 * 1024;
inline const std::string kGameFolder = "g";

struct GameInput {
  std::map<std::string, std::string> files;  // path below the game folder -> bytes
  bool hasSaves = false;
  std::vector<std::string> typed;  // after the game folder, which the harness types itself
  long failAtCall = 0;             // 0: no call fails
  HostError injectedError = HostError::IoError;
};

// Reads "=fail N E" at the start of the input; gives the rest of the input.
inline std::string_view TakeFailLine(std::string_view bytes, GameInput& game) {
  if (bytes.substr(0, kFailMarker.size()) != kFailMarker) return bytes;
  const size_t end = bytes.find('\n');
  const std::string line(bytes.substr(kFailMarker.size(), end - kFailMarker.size()));
  long call = 0;
  int error = 0;
  if (std::sscanf(line.c_str(), "%ld %d", &call, &error) == 2 && call > 0 && error >= 1 &&
      error <= int(HostError::CrossDevice)) {
    game.failAtCall = call;
    game.injectedError = HostError(error);
  }
  return end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
}

inline std::vector<std::string> SplitSections(std::string_view bytes) {
  std::vector<std::string> sections;
  size_t start = 0;
  for (;;) {
    const size_t at = bytes.find(kSectionSeparator, start);
    if (at == std::string_view::npos) {
      sections.emplace_back(bytes.substr(start));
      return sections;
    }
    sections.emplace_back(bytes.substr(start, at - start));
    start = at + kSectionSeparator.size();
  }
}

// Game files are written with CR LF line ends, as authors' files are; "=raw" keeps other ends.
inline std::string FileBytes(std::string_view section) {
  if (section.substr(0, kRawMarker.size()) == kRawMarker) {
    return std::string(section.substr(kRawMarker.size()));
  }
  std::string out;
  out.reserve(section.size() + section.size() / 8);
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i] == '\n' && (i == 0 || section[i - 1] != '\r')) out += '\r';
    out += section[i];
  }
  return out;
}

inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A room identifier that makes a file name of its own on every disk: letters, digits, "-", "_".
inline bool IsSimpleId(std::string_view id) {
  if (id.empty() || id.size() > 8) return false;
  for (unsigned char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  }
  return true;
}

inline std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The identifiers a game names: the header's third non-comment line, and what stands after
// "%P " and "GOTO " at the start of a line anywhere.
inline std::vector<std::string> NamedRoomIds(const std::vector<std::string>& sections) {
  std::vector<std::string> ids;
  if (!sections.empty()) {
    int field = 0;
    for (const std::string& line : SplitLines(sections[0])) {
      const size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line[first] == '#') continue;
      if (++field == 3) {
        ids.push_back(line.substr(first == std::string::npos ? line.size() : first));
        break;
      }
    }
  }
  for (const std::string& section : sections) {
    for (const std::string& line : SplitLines(section)) {
      if (line.size() > 3 && line.compare(0, 2, "%P") == 0) ids.push_back(line.substr(3));
      if (line.size() > 5 && (line.compare(0, 4, "GOTO") == 0 || line.compare(0, 4, "goto") == 0))
        ids.push_back(line.substr(5));
    }
  }
  return ids;
}

inline GameInput GameFromBytes(const uint8_t* data, size_t size) {
  GameInput game;
  const std::vector<std::string> sections = SplitSections(
      TakeFailLine(std::string_view(reinterpret_cast<const char*>(data), size), game));
  auto section = [&](size_t index) -> const std::string* {
    return index < sections.size() ? &sections[index] : nullptr;
  };
  auto addFile = [&](const std::string& path, const std::string* bytes) {
    if (bytes != nullptr && *bytes != "-") game.files[path] = FileBytes(*bytes);
  };
  addFile("int.vex", section(0));
  addFile("act.vex", section(1));
  if (const std::string* typed = section(2)) {
    for (std::string& line : SplitLines(*typed)) {
      if (game.typed.size() == kMaxTypedLines) break;
      if (line.size() > kMaxTypedLineLength) line.resize(kMaxTypedLineLength);
      game.typed.push_back(std::move(line));
    }
  }
  std::vector<std::string> rooms;
  for (size_t i = 0; i < kRoomSections; ++i) {
    const std::string* room = section(3 + i);
    if (room == nullptr) break;
    std::string id = "r" + std::to_string(i);
    std::string content = *room;
    if (content.substr(0, kRoomMarker.size()) == kRoomMarker) {
      const size_t end = content.find('\n');
      const std::string named = content.substr(kRoomMarker.size(), end - kRoomMarker.size());
      if (IsSimpleId(named)) id = named;
      content = end == std::string::npos ? "" : content.substr(end + 1);
    }
    addFile("rooms/" + id + ".rm", &content);
    if (content != "-") rooms.push_back(content);
  }
  if (!rooms.empty()) {
    std::map<std::string, bool> known;  // lower-cased ids that have a file
    for (const auto& [path, bytes] : game.files) known[LowerAscii(path)] = true;
    size_t next = 0;
    for (const std::string& id : NamedRoomIds(sections)) {
      const std::string path = "rooms/" + id + ".rm";
      if (!IsSimpleId(id) || known.count(LowerAscii(path))) continue;
      known[LowerAscii(path)] = true;
      game.files[path] = FileBytes(rooms[next++ % rooms.size()]);
    }
  }
  for (size_t i = 3 + kRoomSections; i < sections.size(); ++i) {
    game.hasSaves = true;
    const std::string& saved = sections[i];
    const size_t end = saved.find('\n');
    std::string name = saved.substr(0, end);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    // Only a plain file name: the save's files stay inside SAVES.
    if (!IsSimpleId(name.substr(0, name.find('.'))) || name.size() > 12 ||
        name.find('/') != std::string::npos || name.find("..") != std::string::npos)
      continue;
    game.files["SAVES/" + name] = FileBytes(end == std::string::npos ? "" : saved.substr(end + 1));
  }
  return game;
}

// ---- The sandbox --------------------------------------------------------------------------

// Every entry below a folder, as relative path -> "d" for a folder or "f" + content for a file.
inline std::map<std::string, std::string> Listing(const std::filesystem::path& root,
                                                  const std::string& skip = "") {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = std::filesystem::relative(it->path(), root).string();
    if (!skip.empty() && (relative == skip || relative.rfind(skip + "/", 0) == 0)) {
      if (relative == skip) {
        entries[relative] = "d";
        it.disable_recursion_pending();
      }
      continue;
    }
    if (it->is_directory()) {
      entries[relative] = "d";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      entries[relative] = "f" + content.str();
    }
  }
  return entries;
}

inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct PlayResult {
  bool ended = false;   // the run ended through a program end request
  std::string problem;  // empty when every check held
  std::string transcript;
};

// Runs the program over a host whose file system is the one given, and the checks that do not
// depend on where the files are.
inline void RunOn(FileSystem& files, const GameInput& game, PlayResult& result) {
  std::vector<std::string> typed{kGameFolder};
  typed.insert(typed.end(), game.typed.begin(), game.typed.end());
  FaultInjectingFileSystem faulty(files);  // outlives the run, whose end closes its channels
  testing::TestConsole run;
  faulty.faults.failAtCall = game.failAtCall;
  faulty.faults.injectedError = game.injectedError;
  run.host.files = &faulty;
  run.host.lineMode = true;
  run.lines.assign(typed.begin(), typed.end());
  run.transcriptLimit = kMaxTranscript;
  try {
    RunProgram(run.state);
    if (run.state.roomExit.exit == RoomExit::ProgramEnd) {
      result.ended = true;
    } else {
      result.problem = "the program returned without ending";
    }
  } catch (const ProgramEndRequest&) {
    result.ended = true;
  } catch (const std::exception& error) {
    result.problem = std::string("an exception escaped: ") + error.what();
  } catch (...) {
    result.problem = "an unknown exception escaped";
  }
  result.transcript = std::move(run.transcript);
}

// Plays the game in a fresh sandbox below the temporary folder and removes it again. The
// current directory is the play folder during the run and is restored afterwards.
inline PlayResult PlayGame(const GameInput& game) {
  PlayResult result;
  namespace fs = std::filesystem;
  std::optional<testing::TemporaryFolder> folder;
  try {
    folder.emplace("lorvex-fuzz");
  } catch (const std::exception&) {
    result.problem = "cannot make the sandbox folder";
    return result;
  }
  const fs::path sandbox = folder->path();
  const fs::path play = sandbox / "play";
  fs::create_directories(play / kGameFolder);
  WriteBytes(sandbox / "outside" / "canary", "canary\r\n");
  for (const auto& [path, bytes] : game.files) WriteBytes(play / kGameFolder / path, bytes);
  if (game.hasSaves) fs::create_directories(play / kGameFolder / "SAVES");

  const auto before = Listing(sandbox, "play");
  const int descriptorsBefore = OpenDescriptorCount();
  const fs::path previous = fs::current_path();
  fs::current_path(play);

  {
    PosixFileSystem files;  // made in the play folder, which it is confined to
    RunOn(files, game, result);
  }

  std::error_code ignored;
  fs::current_path(previous, ignored);
  const auto after = Listing(sandbox, "play");
  if (result.problem.empty() && after != before) {
    result.problem = "a file outside the play folder was created or changed:";
    for (const auto& [path, entry] : after) {
      auto it = before.find(path);
      if (it == before.end() || it->second != entry) result.problem += " " + path;
    }
    for (const auto& [path, entry] : before) {
      if (!after.count(path)) result.problem += " -" + path;
    }
  }
  // The program writes the inventory file whole lines at a time, whatever it holds.
  if (result.problem.empty()) {
    std::ifstream in(play / kGameFolder / "inv.vex", std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string inventory = content.str();
    if (!inventory.empty() &&
        (inventory.size() < 2 || inventory.substr(inventory.size() - 2) != "\r\n"))
      result.problem = "the inventory file ends inside a line";
  }
  if (result.problem.empty() && OpenDescriptorCount() != descriptorsBefore) {
    result.problem = "file handles were left open after every channel was closed";
  }
  return result;
}

// The same play with the game folder in memory: no file is written, so a run costs what the
// engine costs. Beside the game folder stands a canary file that no run may change.
inline PlayResult PlayGameInMemory(const GameInput& game) {
  PlayResult result;
  testing::MemoryImage image;
  image.Put("canary", "canary\r\n");
  image.MakeFolder(kGameFolder);
  for (const auto& [path, bytes] : game.files) image.Put(kGameFolder + "/" + path, bytes);
  if (game.hasSaves) image.MakeFolder(kGameFolder + "/SAVES");
  testing::MemoryFileSystem files(std::move(image));
  RunOn(files, game, result);
  // Beside the game folder the root holds the canary alone, as it was.
  const testing::MemoryImage& after = files.image();
  const auto& root = after.inodes.at(testing::MemoryImage::kRoot).entries;
  const auto canary = after.Find("canary");
  if (result.problem.empty() && (root.size() != 2 || !root.count(kGameFolder) || !canary ||
                                 after.inodes.at(*canary).data != "canary\r\n")) {
    result.problem = "a file outside the game folder was created or changed:";
    for (const auto& [name, inode] : root) result.problem += " " + name;
  }
  if (result.problem.empty()) {
    const auto inventory = files.image().Find(kGameFolder + "/inv.vex");
    const std::string bytes = inventory ? files.image().inodes.at(*inventory).data : "";
    if (!bytes.empty() && (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n"))
      result.problem = "the inventory file ends inside a line";
  }
  if (result.problem.empty() && files.OpenHandles() != 0)
    result.problem = "file handles were left open after every channel was closed";
  return result;
}

inline PlayResult PlayBytes(const uint8_t* data, size_t size) {
  return PlayGame(GameFromBytes(data, size));
}

inline PlayResult PlayBytesInMemory(const uint8_t* data, size_t size) {
  return PlayGameInMemory(GameFromBytes(data, size));
}

}  // namespace lorvex::fuzzing
