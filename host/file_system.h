// The file system as the engine sees it: a few calls on paths and handles, each reporting the
// host's error in a few kinds the channel layer maps onto its failure numbers. The POSIX host,
// the tests' fault-injecting host and the browser's host each fill it.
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
  CrossDevice,   // a rename between two file systems
  LocksRefused,  // the file system keeps no locks: a hold cannot keep another program out
};

struct FolderEntry {
  std::string name;
  bool isFolder = false;
  bool isPlainFile = false;  // a regular, not hidden file (hidden: the name starts with ".")
  // The file's identity where the host knows it (0 and 0 otherwise): two names of one file, as
  // on a disk that ignores letter case, have the same.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// WriteKeep creates when missing and keeps the bytes; CreateFresh makes a new file and refuses a
// name that is taken (Exists).
enum class OpenKind { Read, WriteEmpty, WriteKeep, CreateFresh };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual HostError Open(const std::string& path, OpenKind kind, int& handle) = 0;
  // Fewer bytes than the capacity means the read met the end of the file.
  virtual HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                           size_t& got) = 0;
  virtual HostError WriteAt(int handle, uint64_t offset, const char* data, size_t size) = 0;
  virtual HostError FileSize(int handle, uint64_t& size) = 0;
  virtual HostError Sync(int handle) = 0;  // data reaches the disk
  // The handle is released whatever the answer, as a failing close on POSIX does.
  virtual HostError Close(int handle) = 0;
  // replace=false refuses an existing target (Exists); replace=true swaps it in one step.
  virtual HostError Rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual HostError Remove(const std::string& path) = 0;
  virtual HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) = 0;
  virtual HostError SyncFolder(const std::string& path) = 0;  // a rename in it reaches the disk

  // One name looked up in a folder, as one call: when an entry of exactly that name exists,
  // entries holds it alone; otherwise the whole listing, for a match that ignores letter case.
  // A folder that cannot be listed fails here as ListFolder does.
  virtual HostError LookUp(const std::string& folder, const std::string& name,
                           std::vector<FolderEntry>& entries) {
    (void)name;
    return ListFolder(folder, entries);
  }

  // Opens for reading the file at exactly this path, every name spelled as on disk, as one
  // call: handle is the file's and entry its identity. When no file can be opened so (a name
  // spelled otherwise on disk, anything else in the way, or a host without such an open), the
  // answer is None with handle -1: the caller then looks the names up one by one, and that
  // walk gives the answer. Any other error is a failing open.
  virtual HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) {
    (void)path;
    (void)entry;
    handle = -1;
    return HostError::None;
  }

  // Holds the folder for this program alone until it ends: Locked while another program holds
  // it. Asking again for the folder already held succeeds. From then on every path in the folder
  // is the held folder's, whatever is renamed or made at its name. LocksRefused: the folder is
  // held so, but the file system keeps no locks, so another program is not kept out. A host
  // where no other program can reach the files has nothing to hold.
  virtual HostError HoldFolder(const std::string& path) {
    (void)path;
    return HostError::None;
  }
};

}  // namespace lorvex
