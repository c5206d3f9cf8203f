// The browser's file system: the plain POSIX calls of the emscripten file system, where the game
// folders live in memory and each game's SAVES folder is kept in the browser's storage. The page
// runs on one thread and nothing else touches its files, so a rename that must not replace is a
// look and then the rename.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"

namespace lorvex {

class WebFileSystem final : public FileSystem {
 public:
  // Copies the files below a path to the browser's storage and answers whether that worked;
  // None at once for a path the storage does not keep.
  using Persist = std::function<HostError(const std::string& path)>;

  // Without persist, syncing is the plain fsync (as on a disk).
  explicit WebFileSystem(Persist persist = {}) : persist_(std::move(persist)) {}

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
  HostError SyncFolder(const std::string& path) override;

  // Files were added or changed from outside the program (the page's folder picker): the
  // listings kept are stale.
  void ForgetListings() { listings_.clear(); }

 private:
  struct OpenFile {
    std::string path;
    // Known from the opening and kept by the writes: the browser's file system looks a path up
    // anew for every size asked, and the channels ask at each rewind. Only this program changes
    // its open files.
    uint64_t size = 0;
  };

  Persist persist_;
  std::unordered_map<int, OpenFile> open_;
  // The folder listings asked for since the last change made through these calls: the name
  // rules list a folder for every file they open, and reading a folder is slow there.
  std::unordered_map<std::string, std::vector<FolderEntry>> listings_;
};

// A relative path that stays below the current folder: no leading "/" and no ".." part.
bool StaysBelowCurrentFolder(const std::string& path);

}  // namespace lorvex
