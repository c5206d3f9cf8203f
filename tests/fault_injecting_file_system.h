// A file system for tests and fuzzing that passes every call on to another one, except that
// call number failAtCall (counted from 1 over every call) fails with injectedError and has no
// effect. A failing Close still releases its handle, as a real one does. callCount counts every
// call whether or not injection is on.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace lorvex {

struct FaultInjection {
  long callCount = 0;
  long failAtCall = 0;  // 0: never
  HostError injectedError = HostError::IoError;
};

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}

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
  HostError LookUp(const std::string& folder, const std::string& name,
                   std::vector<FolderEntry>& entries) override;
  HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) override;
  HostError HoldFolder(const std::string& path) override;

  FaultInjection faults;

 private:
  // Counts the call; true when this is the one to fail.
  bool FailsNow();

  FileSystem& inner_;
};

}  // namespace lorvex
