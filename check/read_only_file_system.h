// The checker's view of the disk: the player's POSIX file system with every call that could
// change a file refused, so that no check can ever write.
#pragma once

#include "platform/posix_file_system.h"

namespace lorvex::check {

class ReadOnlyFileSystem final : public FileSystem {
 public:
  HostError Open(const std::string& path, OpenKind kind, int& handle) override {
    if (kind != OpenKind::Read) return HostError::AccessDenied;
    return disk_.Open(path, kind, handle);
  }
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                   size_t& got) override {
    return disk_.ReadAt(handle, offset, buffer, capacity, got);
  }
  HostError WriteAt(int, uint64_t, const char*, size_t) override { return HostError::AccessDenied; }
  HostError FileSize(int handle, uint64_t& size) override { return disk_.FileSize(handle, size); }
  HostError Sync(int) override { return HostError::None; }
  HostError Close(int handle) override { return disk_.Close(handle); }
  HostError Rename(const std::string&, const std::string&, bool) override {
    return HostError::AccessDenied;
  }
  HostError Remove(const std::string&) override { return HostError::AccessDenied; }
  HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    return disk_.ListFolder(path, entries);
  }
  HostError SyncFolder(const std::string&) override { return HostError::None; }
  // The one-call look-ups: without them every room opened would list the rooms folder, and the
  // time to read a game would grow with the square of its rooms.
  HostError LookUp(const std::string& folder, const std::string& name,
                   std::vector<FolderEntry>& entries) override {
    return disk_.LookUp(folder, name, entries);
  }
  HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) override {
    return disk_.OpenAsSpelled(path, handle, entry);
  }

 private:
  PosixFileSystem disk_;
};

}  // namespace lorvex::check
