// The file system on POSIX, confined to the folder the program was started in: every path is
// resolved from a descriptor of that folder (or of the held game folder or a folder held inside
// it, for a path in them), one name at a time and never through a symbolic link, so nothing
// swapped in between a look and an open can lead outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file_system.h"

struct stat;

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
  // Descriptors the file system holds beyond the handles it gave out: folders held inside the
  // held or start folder, and files kept after their close; for tests.
  size_t HeldDescriptors() const;

 private:
  // What a look at a file's name tells of it; the same before and after means the name still
  // names the file, unchanged in anything an open checks (a write, a chmod or chown, a link made
  // or removed all change its status-change time).
  struct FileIdentity {
    uint64_t device = 0, inode = 0, links = 0, size = 0;
    uint32_t mode = 0, user = 0, group = 0;
    int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  static FileIdentity IdentityOf(const struct ::stat& info);
  // A folder inside the held folder or the start folder, opened for reading once a file in it
  // was opened: proven readable then, as the held folder was, and from then on the folder its
  // paths resolve from, until the program renames a folder.
  struct HeldSubfolder {
    std::string path;
    int fd = -1;
    bool local = false;  // on a file system of this machine, where files are kept
  };
  // A file opened as spelled: while a channel reads it (inUse) and after its close, so that the
  // next open of the same path takes the descriptor again when a look at the name (one name in
  // the folder the descriptor was opened from) finds the same file unchanged.
  struct KeptFile {
    std::string path;
    int folder = -1;
    size_t nameAt = 0;  // where in path the name in that folder begins
    int fd = -1;
    FileIdentity identity;
    bool inUse = false;
    uint64_t lastUse = 0;
  };

  int StartFolder();
  bool InHeldFolder(const std::string& path) const;
  // The descriptor a path is resolved from, the deepest held folder's for a path in one (the
  // held game folder or a folder held inside it, or the start folder), and where in the path the
  // names below it begin.
  int Anchor(const std::string& path, size_t& restAt);
  // Opens and holds each folder of the path below its anchor: the descriptor of the path's own
  // folder, restAt moved to its last name, or -1 with errno set when a folder did not open.
  int HoldFoldersOf(const std::string& path, int anchor, size_t& restAt);
  // The one-call open from the folder the path's last name is in, kept for the next open.
  int OpenKept(const std::string& path, int folder, size_t nameAt, FolderEntry& entry);
  // Whether files opened in the folder (held, a held subfolder or the start folder) are kept:
  // only on the machine's own file systems.
  bool KeepsFilesIn(int folder);
  // Closes the kept files no channel reads and every held subfolder, and forgets the files
  // channels read (their close then closes them): after anything that could move a folder.
  void ReleaseHeld();
  // When the path's anchor is a folder held below the held or start folder that has been
  // removed, lets go of the folders held, so that its name is looked up again; whether it did.
  bool ReleasedRemovedFolder(const std::string& path);
  // Closes the kept files of the path that no channel reads: a file renamed or removed.
  void ForgetKept(const std::string& path);
  // A descriptor for the path beneath its anchor, or -1 with errno set.
  int OpenBeneath(const std::string& path, int flags);
  int OpenBeneathOnce(const std::string& path, int flags);
  // A descriptor of the path's folder and the last name of the path, or -1 with errno set.
  int OpenParent(const std::string& path, std::string& name);
  HostError MissingKind(const std::string& path);
  HostError FromErrno(int error, const std::string& path);

  int startFolder_ = -1;
  bool startReadable_ = false;  // the start folder's descriptor was opened for reading
  bool openat2Missing_ = false;
  int heldFolder_ = -1;                           // opened for reading too
  signed char heldLocal_ = -1, startLocal_ = -1;  // their KeepsFilesIn, once asked
  std::string heldPath_;    // the path it was held by, which names it for the whole game
  std::string folderPath_;  // scratch copies of a path or a name, kept so that no open allocates
  std::string walkPath_;
  std::vector<HeldSubfolder> subfolders_;
  std::vector<KeptFile> kept_;
  uint64_t uses_ = 0;  // counts the kept files' uses, the least recent closed first
};

}  // namespace lorvex
