// The host's file-system calls, each reporting the host's error in a few kinds the channel layer
// maps onto its failure numbers. Tests can make the Nth call fail with a chosen error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvex {

enum class HostError {
  None,
  NotFound,       // the file does not exist
  FolderMissing,  // a folder of the path does not exist
  AccessDenied,   // refused: permissions, read-only, a folder named as a file
  Locked,         // held by another program
  DiskFull,
  IoError,
  TooManyFiles,
  Exists,
  CrossDevice,
};

struct FolderEntry {
  std::string name;
  bool isFolder = false;
  bool isPlainFile = false;  // a regular, not hidden file (hidden: the name starts with ".")
};

// Test seam: call number failAtCall (counted from 1 over every call below) fails with
// injectedError and has no effect, except that a failing Close still releases its handle, as a
// real one does. callCount counts every call whether or not injection is on.
struct FaultInjection {
  long callCount = 0;
  long failAtCall = 0;  // 0: never
  HostError injectedError = HostError::IoError;
};

// WriteKeep creates when missing and keeps the bytes; CreateFresh makes a new file and refuses a
// name that is taken (Exists).
enum class OpenKind { Read, WriteEmpty, WriteKeep, CreateFresh };

struct FileSystemHost {
  FaultInjection faults;

  HostError Open(const std::string& path, OpenKind kind, int& handle);
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity, size_t& got);
  HostError WriteAt(int handle, uint64_t offset, const char* data, size_t size);
  HostError FileSize(int handle, uint64_t& size);
  HostError Sync(int handle);  // data reaches the disk
  HostError Close(int handle);
  // replace=false refuses an existing target (Exists); replace=true swaps it in one step.
  HostError Rename(const std::string& from, const std::string& to, bool replace);
  HostError Remove(const std::string& path);
  HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries);
  HostError SyncFolder(const std::string& path);  // a rename in it reaches the disk

 private:
  bool InjectFault(HostError& error);
  bool InsideStartFolder(const std::string& folder);

  std::string startFolder_;  // the real path of the current directory at the first call
};

}  // namespace lorvex
