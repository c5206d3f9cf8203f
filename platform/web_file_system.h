// The browser's file system: the plain POSIX calls of the emscripten file system, where the game
// folders live in memory and each game's SAVES folder is also kept in the browser's storage, file
// by file. A file outside those folders is read from it once and then from a copy in the
// program's own memory. The page runs on one thread and nothing else touches its memory, so a
// rename that must not replace is a look and then the rename.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"

namespace lorvex {

class WebFileSystem final : public FileSystem {
 public:
  // The browser's storage, which keeps some folders beyond the visit. Other pages of the same
  // site share it, so what it holds is read again before a kept folder is listed.
  struct Storage {
    // Whether the path is a kept folder or lies in one.
    std::function<bool(const std::string& path)> keeps;
    // A file of a kept folder was created, written, renamed or removed here.
    std::function<void(const std::string& path)> changed;
    // Writes the changes to the storage; what a sync asks for.
    std::function<HostError()> write;
    // Brings a kept folder in memory up to what the storage holds; true when that changed it.
    std::function<bool(const std::string& folder)> reread;
  };

  // Without storage, syncing is the plain fsync (as on a disk).
  explicit WebFileSystem(Storage storage = {}) : storage_(std::move(storage)) {}

  HostError Open(const std::string& path, OpenKind kind, int& handle) override;
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                   size_t& got) override;
  HostError WriteAt(int handle, uint64_t offset, const char* data, size_t size) override;
  HostError FileSize(int handle, uint64_t& size) override;
  HostError Sync(int handle) override;
  HostError Close(int handle) override;
  HostError Rename(const std::string& from, const std::string& to, bool replace) override;
  HostError Remove(const std::string& path) override;
  HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  // A name spelled as it is looked at alone; the whole listing only when it is not there so.
  HostError LookUp(const std::string& folder, const std::string& name,
                   std::vector<FolderEntry>& entries) override;
  HostError SyncFolder(const std::string& path) override;
  // A file outside the kept folders at exactly this path: the browser's file system keeps the
  // letter case of every name, so a name that opens is spelled as there.
  HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) override;

  // Files were added or changed from outside the program (the page's folder picker): the
  // listings and files kept are stale.
  void ForgetListings() {
    listings_.clear();
    kept_.clear();
    read_.clear();
  }

 private:
  struct OpenFile {
    std::string path;
    // Known from the opening and kept by the writes: the browser's file system looks a path up
    // anew for every size asked, and the channels ask at each rewind. Only this program changes
    // its open files.
    uint64_t size = 0;
    bool kept = false;  // in a folder the storage keeps
  };

  bool Keeps(const std::string& path) const {
    if (!storage_.keeps) return false;
    auto known = kept_.find(path);
    if (known == kept_.end()) known = kept_.emplace(path, storage_.keeps(path)).first;
    return known->second;
  }
  void Changed(const std::string& path) const {
    if (Keeps(path)) storage_.changed(path);
  }
  // A file changes here: the files read before may be that one under any spelling.
  void FilesChange() {
    listings_.clear();
    read_.clear();
  }
  HostError OpenRead(const std::string& path, int& handle);

  Storage storage_;
  std::unordered_map<int, OpenFile> open_;
  // The folder listings asked for since the last change made through these calls: the name
  // rules list a folder for every file they open, and reading a folder is slow there.
  std::unordered_map<std::string, std::vector<FolderEntry>> listings_;
  // Whether the storage keeps a path, as it answered: asking it costs a call into the page at
  // every open, and the kept folders change only with the page's games.
  mutable std::unordered_map<std::string, bool> kept_;
  // The files outside the kept folders read since the last change made through these calls,
  // whole, by the path they were opened at: the game's rooms and actions are opened again and
  // again, and each open, size and read is a call into the page's file system, which looks the
  // path up anew. Only this program changes them (the page tells of a folder it adds), and a
  // file is written only while no channel reads it, so a handle reading a copy reads the file.
  std::unordered_map<std::string, std::shared_ptr<const std::string>> read_;
  // The handles that read such a copy, numbered above any of the file system's own.
  std::unordered_map<int, std::shared_ptr<const std::string>> reading_;
  int nextReading_ = kFirstReadingHandle;
  static constexpr int kFirstReadingHandle = 1 << 24;
  // A larger file is read from the file system at each read, as the kept ones are.
  static constexpr uint64_t kLargestCopy = uint64_t(16) << 20;
};

// A relative path that stays below the current folder: no leading "/" and no ".." part.
bool StaysBelowCurrentFolder(const std::string& path);

}  // namespace lorvex
