// The file system on POSIX, confined to the folder the program was started in.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace lorvex {

class PosixFileSystem final : public FileSystem {
 public:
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

 private:
  bool InsideStartFolder(const std::string& folder);

  std::string startFolder_;  // the real path of the current directory at the first call
};

}  // namespace lorvex
