// A file system held in memory: the checker plays a game on a copy of it, so that nothing the
// player writes (the inventory, saves) ever reaches the author's folder.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace lorvex::check {

class MemoryFileSystem final : public FileSystem {
 public:
  // Paths are names joined by "/", below the folder the program stands in; a leading "./" is
  // ignored. Adding a file adds the folders above it.
  void AddFile(const std::string& path, std::string bytes);
  void AddFolder(const std::string& path);
  // The bytes of a file, or nullptr when there is none.
  const std::string* Bytes(const std::string& path) const;

  HostError Open(const std::string& path, OpenKind kind, int& handle) override;
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                   size_t& got) override;
  HostError WriteAt(int handle, uint64_t offset, const char* data, size_t size) override;
  HostError FileSize(int handle, uint64_t& size) override;
  HostError Sync(int) override { return HostError::None; }
  HostError Close(int handle) override;
  HostError Rename(const std::string& from, const std::string& to, bool replace) override;
  HostError Remove(const std::string& path) override;
  HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  HostError SyncFolder(const std::string&) override { return HostError::None; }
  // One name, or one path spelled as stored, in one call: a walkthrough through many rooms
  // must not list the rooms folder at every room.
  HostError LookUp(const std::string& folder, const std::string& name,
                   std::vector<FolderEntry>& entries) override;
  HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) override;

 private:
  static std::string Normal(const std::string& path);
  bool FolderOf(const std::string& normal) const;

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> folders_{""};
  std::map<int, std::shared_ptr<std::string>> open_;
  int nextHandle_ = 3;
};

}  // namespace lorvex::check
