// The file system on POSIX. Every path is resolved beneath a descriptor of the folder the
// program was started in: with openat2 and RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the
// kernel has it, otherwise one name at a time with openat and O_NOFOLLOW. No symbolic link is
// ever followed, so no check can be raced by a link swapped in after it. Only regular files are
// opened, without blocking (a FIFO or a device never holds the program), and a file opened for
// writing must have one link, so no write reaches a file through another of its names.
// A file opened for reading as spelled keeps its descriptor after its close, and the folders on
// its way stay held: the next open of the same path looks at the one name in its folder
// (fstatat, no link followed) and takes the descriptor again when that finds the same file
// unchanged, one call instead of an open, a status and a close. A folder renamed lets go of
// them all.
// Every call reports the host's error in one of a few kinds; the channel layer turns those into
// its failure numbers. Handles are file descriptors.
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

// openat2 where the kernel headers have it; elsewhere the walk name by name is all there is.
#if __has_include(<linux/openat2.h>) && defined(SYS_openat2)
#include <linux/openat2.h>
#define LORVEX_HAS_OPENAT2 1
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "host/file_system_errors.h"
#include "host/path_names.h"

namespace lorvex {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as every program's files are
// A path that would leave the folder it is resolved from is refused as access is. (The kernel
// says EXDEV for it under RESOLVE_BENEATH; the table keeps EXDEV for the other case, a rename
// between two file systems.)
constexpr int kLeavesStart = EACCES;
#ifdef LORVEX_HAS_OPENAT2
constexpr int kResolveAttempts = 8;  // openat2 gives EAGAIN when a rename raced it
#endif
// Folders held below the held or start folder, and files kept after their close: a game reads
// a few of each again and again (its rooms folder, the inventory, the global actions, rooms).
constexpr size_t kMostHeldSubfolders = 8;
constexpr size_t kMostKeptFiles = 8;

// Whether a relative path could leave its start: an absolute one, or one with a ".." name. The
// channel layer never builds such a path.
bool CouldLeaveStart(std::string_view path) {
  return !StaysBelowStart(path);
}

#ifdef LORVEX_HAS_OPENAT2
// Whether the path is names joined by single slashes, none of them "." or "..": the form the
// channel layer builds.
bool IsJoinedNames(std::string_view path) {
  return EveryPathName(path, [](std::string_view name, bool) {
    return !name.empty() && name != "." && name != "..";
  });
}
#endif

// Closes a descriptor when it goes out of scope.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
  ~OwnedDescriptor() { Reset(-1); }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

bool IsLink(int folder, const char* name) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Fills entry in place, so that its name's storage is used again.
void SetEntry(FolderEntry& entry, std::string_view name, const struct stat& info) {
  entry.name.assign(name);
  entry.isFolder = S_ISDIR(info.st_mode);
  entry.isPlainFile = S_ISREG(info.st_mode) && name[0] != '.';
  entry.device = uint64_t(info.st_dev);
  entry.inode = uint64_t(info.st_ino);
}

// The file systems of the machine's own disks and memory: ext2 to ext4, XFS, Btrfs, tmpfs,
// ramfs, F2FS, overlayfs, FAT, exFAT, NTFS, ZFS, SquashFS, EROFS, ISO 9660, bcachefs. There a
// look at a name sees every change the moment it is made; on a network file system a look may
// answer from a cache where an open asks the server, so no file is kept there.
constexpr uint32_t kLocalFileSystems[] = {
    0xEF53,     0x58465342, 0x9123683E, 0x01021994, 0x858458F6, 0xF2F52010, 0x794C7630, 0x4D44,
    0x2011BAB0, 0x7366746E, 0x2FC12FC1, 0x73717368, 0xE0F5E1E2, 0x9660,     0xCA451A4E};

bool OnLocalFileSystem(int folder) {
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0) return false;
  const uint32_t type = static_cast<uint32_t>(info.f_type);
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) !=
         std::end(kLocalFileSystems);
}

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

HostError KindOf(int error) {
  return HostErrorOf(error);
}

}  // namespace

PosixFileSystem::FileIdentity PosixFileSystem::IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = uint64_t(info.st_dev);
  identity.inode = uint64_t(info.st_ino);
  identity.links = uint64_t(info.st_nlink);
  identity.size = uint64_t(info.st_size);
  identity.mode = uint32_t(info.st_mode);
  identity.user = uint32_t(info.st_uid);
  identity.group = uint32_t(info.st_gid);
  identity.changedSeconds = int64_t(info.st_ctim.tv_sec);
  identity.changedNanoseconds = int64_t(info.st_ctim.tv_nsec);
  return identity;
}

PosixFileSystem::~PosixFileSystem() {
  ReleaseHeld();
  if (heldFolder_ >= 0) ::close(heldFolder_);
  if (startFolder_ >= 0) ::close(startFolder_);
}

int PosixFileSystem::StartFolder() {
  if (startFolder_ >= 0) return startFolder_;
  // Opened for reading where it may be read, which the open itself checks; otherwise only as a
  // place to resolve from, and every open then asks whether it can be read.
  startFolder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  startReadable_ = startFolder_ >= 0;
  if (startFolder_ < 0) startFolder_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return startFolder_;
}

namespace {

// Whether the path is the folder's or one in it.
bool Within(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

bool PosixFileSystem::InHeldFolder(const std::string& path) const {
  return heldFolder_ >= 0 && Within(path, heldPath_);
}

int PosixFileSystem::Anchor(const std::string& path, size_t& restAt) {
  restAt = 0;
  auto within = [&](const std::string& folder) { return Within(path, folder); };
  int anchor = -1;
  size_t length = 0;
  if (InHeldFolder(path)) {
    anchor = heldFolder_;
    length = heldPath_.size();
  }
  for (const HeldSubfolder& folder : subfolders_) {
    if (folder.path.size() > length && within(folder.path)) {
      anchor = folder.fd;
      length = folder.path.size();
    }
  }
  if (anchor < 0) return StartFolder();
  restAt = length == path.size() ? length : length + 1;
  return anchor;
}

int PosixFileSystem::OpenBeneath(const std::string& path, int flags) {
  const int fd = OpenBeneathOnce(path, flags);
  if (fd >= 0) return fd;
  // Out of descriptors: the ones held only to be quick go first. A folder held that was removed
  // (by another program: this one removes no folder) may stand at its name again.
  const bool outOfDescriptors = (errno == EMFILE || errno == ENFILE) && HeldDescriptors() > 0;
  if (!outOfDescriptors && !(errno == ENOENT && ReleasedRemovedFolder(path))) return fd;
  if (outOfDescriptors) ReleaseHeld();
  return OpenBeneathOnce(path, flags);
}

bool PosixFileSystem::ReleasedRemovedFolder(const std::string& path) {
  size_t restAt = 0;
  const int anchor = Anchor(path, restAt);
  if (anchor == heldFolder_ || anchor == startFolder_) return false;
  struct stat info {};
  if (::fstat(anchor, &info) != 0 || info.st_nlink != 0) return false;
  ReleaseHeld();
  errno = ENOENT;
  return true;
}

int PosixFileSystem::OpenBeneathOnce(const std::string& fullPath, int flags) {
  size_t restAt = 0;
  const int start = Anchor(fullPath, restAt);
  if (start < 0) return -1;
  // The path from the anchor on: a suffix of the whole, so its text ends where the whole does.
  const std::string_view path = std::string_view(fullPath).substr(restAt);
  flags |= O_CLOEXEC | O_NOFOLLOW;
  const mode_t mode = (flags & O_CREAT) ? kNewFileMode : 0;
  if (CouldLeaveStart(path)) {
    errno = kLeavesStart;
    return -1;
  }
#ifdef LORVEX_HAS_OPENAT2
  if (!openat2Missing_) {
    open_how how{};
    how.flags = static_cast<unsigned>(flags);  // the open flags are never negative
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* at = path.empty() ? "." : fullPath.c_str() + restAt;
    long fd = -1;
    // EAGAIN: a rename elsewhere raced the resolution; a few more tries settle it.
    for (int attempt = 0; attempt < kResolveAttempts; ++attempt) {
      fd = ::syscall(SYS_openat2, start, at, &how, sizeof how);
      if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (fd < 0 && errno == EXDEV) errno = kLeavesStart;  // RESOLVE_BENEATH refused it
    // ENOTDIR: a name on the way is no folder; the walk below tells a link from a file.
    if (fd >= 0 || (errno != ENOSYS && errno != ENOTDIR)) return int(fd);
    if (errno == ENOSYS) openat2Missing_ = true;  // an older kernel: walk the names one by one
  }
#endif
  // The walk: each name is cut out of a copy of the path kept from call to call, and every name
  // but the last ("." and empty names skipped) is a folder to pass through.
  walkPath_.assign(path);
  char* const text = walkPath_.data();
  OwnedDescriptor folder;
  int at = start;
  const char* pending = nullptr;
  for (size_t begin = 0; begin <= walkPath_.size();) {
    size_t end = walkPath_.find('/', begin);
    if (end == std::string::npos) end = walkPath_.size();
    text[end] = '\0';
    const char* name = text + begin;
    begin = end + 1;
    if (name[0] == '\0' || (name[0] == '.' && name[1] == '\0')) continue;
    if (pending != nullptr) {
      const int next = ::openat(at, pending, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        if (errno == ENOTDIR && IsLink(at, pending)) errno = ELOOP;
        return -1;
      }
      folder.Reset(next);
      at = next;
    }
    pending = name;
  }
  const char* last = pending == nullptr ? "." : pending;
  int fd;
  do {
    fd = ::openat(at, last, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOTDIR && pending != nullptr && IsLink(at, last)) errno = ELOOP;
  return fd;
}

int PosixFileSystem::OpenParent(const std::string& path, std::string& name) {
  const size_t slash = path.find_last_of('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = kLeavesStart;
    return -1;
  }
  return OpenBeneath(slash == std::string::npos ? "." : path.substr(0, slash),
                     O_PATH | O_DIRECTORY);
}

// ENOENT names either the file or a folder on its way; only a look at the folder tells which.
HostError PosixFileSystem::MissingKind(const std::string& path) {
  std::string name;
  OwnedDescriptor folder(OpenParent(path, name));
  return folder.get() >= 0 ? HostError::NotFound : HostError::FolderMissing;
}

HostError PosixFileSystem::FromErrno(int error, const std::string& path) {
  return error == ENOENT ? MissingKind(path) : KindOf(error);
}

HostError PosixFileSystem::Open(const std::string& path, OpenKind kind, int& handle) {
  // O_NONBLOCK: opening a FIFO or a device never waits; it is refused below.
  int flags = O_NONBLOCK | O_NOCTTY;
  switch (kind) {
    case OpenKind::Read:
      flags |= O_RDONLY;
      break;
    case OpenKind::WriteEmpty:  // emptied only once it is known to be a file of its own
    case OpenKind::WriteKeep:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenKind::CreateFresh:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  OwnedDescriptor fd(OpenBeneath(path, flags));
  if (fd.get() < 0) {
    // With O_CREAT a missing entry can only be a missing folder.
    if (errno == ENOENT && kind != OpenKind::Read) return HostError::FolderMissing;
    return FromErrno(errno, path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return KindOf(errno);
  // A folder, a FIFO, a device or a socket is no file to read or write.
  if (!S_ISREG(info.st_mode)) return HostError::AccessDenied;
  // A second link makes the file another name's too: writing it would write that one.
  if (kind != OpenKind::Read && info.st_nlink != 1) return HostError::AccessDenied;
  if (kind == OpenKind::WriteEmpty && info.st_size != 0 && ::ftruncate(fd.get(), 0) != 0)
    return KindOf(errno);
  // O_NONBLOCK stays: reads and writes of a regular file wait for the disk whatever it says.
  handle = fd.release();
  return HostError::None;
}

HostError PosixFileSystem::OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) {
  handle = -1;  // from here on, whatever keeps the file from opening leaves it to the walk
#ifdef LORVEX_HAS_OPENAT2
  size_t restAt = 0;
  int folder = Anchor(path, restAt);
  const std::string_view rest = std::string_view(path).substr(restAt);
  if (openat2Missing_ || folder < 0 || !IsJoinedNames(rest)) return HostError::None;
  // The walk lists every folder of the path, so one that may be passed through but not read
  // refuses the file there. The held folder was opened for reading, and so is each folder held
  // below it or below the start folder; the start folder is asked only where it was not.
  if (!startReadable_ && !InHeldFolder(path) &&
      ::faccessat(StartFolder(), ".", R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return HostError::None;
  const size_t folders = size_t(std::count(rest.begin(), rest.end(), '/'));
  if (folders > kMostHeldSubfolders) return HostError::None;  // the walk takes so deep a path
  if (subfolders_.size() + folders > kMostHeldSubfolders) {
    ReleaseHeld();
    folder = Anchor(path, restAt);
  }
  folder = HoldFoldersOf(path, folder, restAt);
  const int fd = folder < 0 ? -1 : OpenKept(path, folder, restAt, entry);
  // Out of descriptors: the ones held only to be quick go, and the walk opens the file; so do
  // they when the folder held was removed, and the walk looks its name up again.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) ReleaseHeld();
  if (fd < 0 && errno == ENOENT) ReleasedRemovedFolder(path);
  handle = fd;
#else
  (void)path;
  (void)entry;
#endif
  return HostError::None;
}

#ifdef LORVEX_HAS_OPENAT2
int PosixFileSystem::HoldFoldersOf(const std::string& path, int anchor, size_t& restAt) {
  open_how how{};
  how.flags = uint64_t(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (size_t slash = path.find('/', restAt); slash != std::string::npos;
       slash = path.find('/', restAt)) {
    // The folder's name, cut out of the path in a copy kept from call to call.
    folderPath_.assign(path, restAt, slash - restAt);
    long fd;
    do {
      fd = ::syscall(SYS_openat2, anchor, folderPath_.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENOSYS) openat2Missing_ = true;
      return -1;
    }
    subfolders_.push_back(
        HeldSubfolder{path.substr(0, slash), int(fd), OnLocalFileSystem(int(fd))});
    anchor = int(fd);
    restAt = slash + 1;
  }
  return anchor;
}

int PosixFileSystem::OpenKept(const std::string& path, int folder, size_t nameAt,
                              FolderEntry& entry) {
  const char* name = path.c_str() + nameAt;
  struct stat info {};
  for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
    if (kept->inUse || kept->folder != folder || kept->path != path) continue;
    // The name is looked at where the file was opened, one name in one folder, no link
    // followed: the same file, unchanged, is the file an open would give now.
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentityOf(info) == kept->identity) {
      kept->inUse = true;
      SetEntry(entry, name, info);
      return kept->fd;
    }
    CloseKeepingErrno(kept->fd);
    kept_.erase(kept);
    break;
  }
  open_how how{};
  how.flags = uint64_t(O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOSYS) openat2Missing_ = true;
    return -1;
  }
  OwnedDescriptor file{int(fd)};
  // A folder, a FIFO, a device or a socket is no file to read: the walk refuses it.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    errno = 0;
    return -1;
  }
  SetEntry(entry, name, info);
  if (KeepsFilesIn(folder))
    kept_.push_back(KeptFile{path, folder, nameAt, file.get(), IdentityOf(info), true, 0});
  return file.release();
}
#endif

bool PosixFileSystem::KeepsFilesIn(int folder) {
  for (const HeldSubfolder& held : subfolders_) {
    if (held.fd == folder) return held.local;
  }
  signed char& known = folder == heldFolder_ ? heldLocal_ : startLocal_;
  if (known < 0) known = OnLocalFileSystem(folder) ? 1 : 0;
  return known == 1;
}

void PosixFileSystem::ReleaseHeld() {
  for (const KeptFile& kept : kept_) {
    if (!kept.inUse) CloseKeepingErrno(kept.fd);
  }
  kept_.clear();
  for (const HeldSubfolder& folder : subfolders_) CloseKeepingErrno(folder.fd);
  subfolders_.clear();
}

void PosixFileSystem::ForgetKept(const std::string& path) {
  std::erase_if(kept_, [&](const KeptFile& kept) {
    if (kept.inUse || kept.path != path) return false;
    CloseKeepingErrno(kept.fd);
    return true;
  });
}

size_t PosixFileSystem::HeldDescriptors() const {
  return subfolders_.size() +
         size_t(std::count_if(kept_.begin(), kept_.end(),
                              [](const KeptFile& kept) { return !kept.inUse; }));
}

HostError PosixFileSystem::ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                                  size_t& got) {
  // One read: a regular file gives fewer bytes than asked for only at its end, so the caller
  // learns the end from it without asking again.
  ssize_t n;
  do {
    n = ::pread(handle, buffer, capacity, off_t(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return KindOf(errno);
  got = size_t(n);
  return HostError::None;
}

HostError PosixFileSystem::WriteAt(int handle, uint64_t offset, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(handle, data + done, size - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return KindOf(errno);
    }
    done += size_t(n);
  }
  return HostError::None;
}

HostError PosixFileSystem::FileSize(int handle, uint64_t& size) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return KindOf(errno);
  size = uint64_t(info.st_size);
  return HostError::None;
}

HostError PosixFileSystem::Sync(int handle) {
  if (::fsync(handle) != 0) return KindOf(errno);
  return HostError::None;
}

HostError PosixFileSystem::Close(int handle) {
  // A file opened as spelled is kept for its next open; the least recently used of those kept
  // beyond a few is closed.
  for (KeptFile& kept : kept_) {
    if (!kept.inUse || kept.fd != handle) continue;
    kept.inUse = false;
    kept.lastUse = ++uses_;
    auto idle = [](const KeptFile& file) { return !file.inUse; };
    if (size_t(std::count_if(kept_.begin(), kept_.end(), idle)) > kMostKeptFiles) {
      auto oldest = kept_.end();
      for (auto file = kept_.begin(); file != kept_.end(); ++file) {
        if (idle(*file) && (oldest == kept_.end() || file->lastUse < oldest->lastUse))
          oldest = file;
      }
      ::close(oldest->fd);
      kept_.erase(oldest);
    }
    return HostError::None;
  }
  // The descriptor is gone after close whatever it reports, so EINTR is not retried.
  if (::close(handle) != 0 && errno != EINTR) return KindOf(errno);
  return HostError::None;
}

HostError PosixFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  std::string fromName, toName;
  OwnedDescriptor fromFolder(OpenParent(from, fromName));
  if (fromFolder.get() < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  OwnedDescriptor toFolder(OpenParent(to, toName));
  if (toFolder.get() < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  // A folder moved could be one held, or stand where one was: every folder is looked up anew.
  // Anything else can stand only where no folder is (a rename of it onto a folder fails).
  struct stat moved {};
  if (::fstatat(fromFolder.get(), fromName.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(moved.st_mode)) {
    ReleaseHeld();
  } else {
    ForgetKept(from);
    ForgetKept(to);
  }
  auto renameError = [&](int error) {
    if (error != ENOENT) return KindOf(error);
    struct stat info {};
    if (::fstatat(fromFolder.get(), fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      return HostError::NotFound;
    return HostError::FolderMissing;
  };
  const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (::renameat2(fromFolder.get(), fromName.c_str(), toFolder.get(), toName.c_str(), flags) == 0)
    return HostError::None;
  if (replace || (errno != EINVAL && errno != ENOSYS)) return renameError(errno);
  // A file system without the no-replace rename: a hard link fails atomically on an existing
  // name, and removing the old name then completes the move.
  if (::linkat(fromFolder.get(), fromName.c_str(), toFolder.get(), toName.c_str(), 0) != 0)
    return renameError(errno);
  if (::unlinkat(fromFolder.get(), fromName.c_str(), 0) != 0) {
    const int error = errno;
    ::unlinkat(toFolder.get(), toName.c_str(), 0);
    return KindOf(error);
  }
  return HostError::None;
}

HostError PosixFileSystem::Remove(const std::string& path) {
  ForgetKept(path);  // a removal is of a file, never of a folder
  std::string name;
  OwnedDescriptor folder(OpenParent(path, name));
  if (folder.get() < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return KindOf(errno);
  return HostError::None;
}

namespace {

// Every entry of an open folder but "." and "..", its type as the entry itself is: a symbolic
// link is neither a folder nor a file. Takes the descriptor over.
HostError ListOpenFolder(int fd, std::vector<FolderEntry>& entries) {
  struct stat folderInfo {};
  if (::fstat(fd, &folderInfo) != 0) {
    const int error = errno;
    ::close(fd);
    return KindOf(error);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return KindOf(error);
  }
  std::vector<FolderEntry> found;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item;
    item.name = name;
    item.device = uint64_t(folderInfo.st_dev);
    item.inode = uint64_t(entry->d_ino);
    bool isRegular = entry->d_type == DT_REG;
    item.isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        isRegular = S_ISREG(info.st_mode);
        item.isFolder = S_ISDIR(info.st_mode);
      }
    }
    item.isPlainFile = isRegular && name[0] != '.';
    found.push_back(std::move(item));
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return KindOf(error);
  entries = std::move(found);
  return HostError::None;
}

}  // namespace

HostError PosixFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const int fd = OpenBeneath(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  return ListOpenFolder(fd, entries);
}

HostError PosixFileSystem::LookUp(const std::string& folder, const std::string& name,
                                  std::vector<FolderEntry>& entries) {
  // The folder is opened for reading, as a listing would: one that may be passed through but
  // not read is refused either way.
  const int fd = OpenBeneath(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  struct stat info {};
  if (name.find('/') == std::string::npos &&
      ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    ::close(fd);
    entries.resize(1);
    SetEntry(entries[0], name, info);
    return HostError::None;
  }
  return ListOpenFolder(fd, entries);
}

HostError PosixFileSystem::SyncFolder(const std::string& path) {
  OwnedDescriptor fd(OpenBeneath(path, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  // Some file systems cannot sync a folder at all; the rename itself is then all there is.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return KindOf(errno);
  return HostError::None;
}

HostError PosixFileSystem::HoldFolder(const std::string& path) {
  if (heldFolder_ >= 0 && heldPath_ == path) return HostError::None;
  // The lock is on the folder itself: no file is made for it, and it goes with the process.
  // The descriptor is kept: every path in the folder is resolved from it from now on, so the
  // folder locked is the folder read and written, whatever is later renamed or made at its name.
  OwnedDescriptor fd(OpenBeneath(path, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return errno == ENOENT ? HostError::FolderMissing : KindOf(errno);
  int result;
  do {
    result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  HostError answer = HostError::None;
  if (result != 0) {
    if (errno == EWOULDBLOCK) return HostError::Locked;
    // A file system that keeps no locks (some network ones say ENOLCK, some others that the
    // call is not supported): the folder is held all the same, only unlocked.
    if (errno != ENOLCK && errno != EOPNOTSUPP) return HostError::IoError;
    answer = HostError::LocksRefused;
  }
  ReleaseHeld();  // each was held below the folder held before, or the start folder
  if (heldFolder_ >= 0) ::close(heldFolder_);
  heldFolder_ = fd.release();
  heldLocal_ = -1;
  heldPath_ = path;
  return answer;
}

}  // namespace lorvex
