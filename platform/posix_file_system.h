// The file system on POSIX, confined to the folder the program was started in: every path is
// resolved from a descriptor of that folder (or of the held game folder, for a path in it), one
// name at a time and never through a symbolic link, so nothing swapped in between a look and an
// open can lead outside it.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace lorvex {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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

  // Resolution name by name with openat, as on a kernel without openat2; for tests.
  void UseComponentWalk() { openat2Missing_ = true; }

 private:
  int StartFolder();
  // The descriptor a path is resolved from, the held folder's for a path in it and the start
  // folder's otherwise, and where in the path the names below it begin.
  int Anchor(const std::string& path, size_t& restAt);
  // A descriptor for the path beneath its anchor, or -1 with errno set.
  int OpenBeneath(const std::string& path, int flags);
  // A descriptor of the path's folder and the last name of the path, or -1 with errno set.
  int OpenParent(const std::string& path, std::string& name);
  HostError MissingKind(const std::string& path);
  // Whether every folder of a path of joined names may be read, as the walk would open it.
  bool FoldersReadable(const std::string& path);
  HostError FromErrno(int error, const std::string& path);

  int startFolder_ = -1;
  bool startReadable_ = false;  // the start folder's descriptor was opened for reading
  bool openat2Missing_ = false;
  int heldFolder_ = -1;     // opened for reading too
  std::string heldPath_;    // the path it was held by, which names it for the whole game
  std::string folderPath_;  // scratch copies of a path, kept so that no open allocates
  std::string walkPath_;
};

}  // namespace lorvex
