// The fault-injecting file system: each call either fails as told or passes straight through.
#include "tests/fault_injecting_file_system.h"

namespace lorvex {

// Counts first and compares after, so numbering starts at 1. The test is for equality, so just one
// call fails: with failAtCall 3, calls 1 and 2 pass, 3 fails and 4 passes again. Each method must
// ask exactly once, or the numbers of all later calls shift.
bool FaultInjectingFileSystem::FailsNow() {
  ++faults.callCount;
  return faults.failAtCall != 0 && faults.callCount == faults.failAtCall;
}

// The conditional evaluates one branch only, so an injected failure never reaches inner_ and
// handle keeps the caller's value.
HostError FaultInjectingFileSystem::Open(const std::string& path, OpenKind kind, int& handle) {
  return FailsNow() ? faults.injectedError : inner_.Open(path, kind, handle);
}

// On an injected failure got and buffer are not set, so a caller has to look at the error before
// using either.
HostError FaultInjectingFileSystem::ReadAt(int handle, uint64_t offset, char* buffer,
                                           size_t capacity, size_t& got) {
  return FailsNow() ? faults.injectedError : inner_.ReadAt(handle, offset, buffer, capacity, got);
}

// An injected failure writes nothing at all; a partly finished write is not imitated.
HostError FaultInjectingFileSystem::WriteAt(int handle, uint64_t offset, const char* data,
                                            size_t size) {
  return FailsNow() ? faults.injectedError : inner_.WriteAt(handle, offset, data, size);
}

HostError FaultInjectingFileSystem::FileSize(int handle, uint64_t& size) {
  return FailsNow() ? faults.injectedError : inner_.FileSize(handle, size);
}

HostError FaultInjectingFileSystem::Sync(int handle) {
  return FailsNow() ? faults.injectedError : inner_.Sync(handle);
}

HostError FaultInjectingFileSystem::Close(int handle) {
  if (!FailsNow()) return inner_.Close(handle);
  // A close that fails still releases the handle, so an injected failure does too.
  inner_.Close(handle);
  // The inner result is dropped, so the caller sees the injected error even when the real close
  // succeeded.
  return faults.injectedError;
}

// When the failure is injected, both names stay as they were.
HostError FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to,
                                           bool replace) {
  return FailsNow() ? faults.injectedError : inner_.Rename(from, to, replace);
}

HostError FaultInjectingFileSystem::Remove(const std::string& path) {
  return FailsNow() ? faults.injectedError : inner_.Remove(path);
}

HostError FaultInjectingFileSystem::ListFolder(const std::string& path,
                                               std::vector<FolderEntry>& entries) {
  return FailsNow() ? faults.injectedError : inner_.ListFolder(path, entries);
}

HostError FaultInjectingFileSystem::SyncFolder(const std::string& path) {
  return FailsNow() ? faults.injectedError : inner_.SyncFolder(path);
}

// Counts as one call, however much work inner_ does to answer it.
HostError FaultInjectingFileSystem::LookUp(const std::string& folder, const std::string& name,
                                           std::vector<FolderEntry>& entries) {
  return FailsNow() ? faults.injectedError : inner_.LookUp(folder, name, entries);
}

// Neither handle nor entry is filled in on an injected failure, and no file is opened that would
// need closing.
HostError FaultInjectingFileSystem::OpenAsSpelled(const std::string& path, int& handle,
                                                  FolderEntry& entry) {
  return FailsNow() ? faults.injectedError : inner_.OpenAsSpelled(path, handle, entry);
}

HostError FaultInjectingFileSystem::HoldFolder(const std::string& path) {
  return FailsNow() ? faults.injectedError : inner_.HoldFolder(path);
}

}  // namespace lorvex
