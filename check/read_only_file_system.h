// The checker's view of the disk: the player's POSIX file system with every call that could
// change a file refused, so that no check can ever write.
#pragma once

#include <string>
#include <utility>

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
    if (handle == servedHandle_) {
      got = 0;
      if (offset < served_.size()) {
        got = std::min(capacity, served_.size() - size_t(offset));
        served_.copy(buffer, got, size_t(offset));
      }
      return HostError::None;
    }
    return disk_.ReadAt(handle, offset, buffer, capacity, got);
  }
  HostError WriteAt(int, uint64_t, const char*, size_t) override { return HostError::AccessDenied; }
  HostError FileSize(int handle, uint64_t& size) override {
    if (handle == servedHandle_) {
      size = served_.size();
      return HostError::None;
    }
    return disk_.FileSize(handle, size);
  }
  HostError Sync(int) override { return HostError::None; }
  HostError Close(int handle) override {
    if (handle == servedHandle_) Serve(-1, {});
    return disk_.Close(handle);
  }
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

  // Until it is closed, the open file of this handle reads as these bytes instead (a file read
  // as if its lines ended in CR LF).
  void Serve(int handle, std::string bytes) {
    servedHandle_ = handle;
    served_ = std::move(bytes);
  }

 private:
  PosixFileSystem disk_;
  int servedHandle_ = -1;
  std::string served_;
};

}  // namespace lorvex::check
