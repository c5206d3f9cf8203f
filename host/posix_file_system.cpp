// The file system on POSIX. Every call reports the host's error in one of a few kinds; the
// channel layer turns those into its failure numbers. Handles are file descriptors.
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace lorvex {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT names either the file or a folder on its way; only a look at the parent tells which.
HostError MissingKind(const std::string& path) {
  return IsFolder(ParentOf(path)) ? HostError::NotFound : HostError::FolderMissing;
}

HostError FromErrno(int error, const std::string& path) {
  switch (error) {
    case 0:
      return HostError::None;
    case ENOENT:
      return MissingKind(path);
    case ENOTDIR:
      return HostError::FolderMissing;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
      return HostError::AccessDenied;
    case EWOULDBLOCK:
    case ETXTBSY:
      return HostError::Locked;
    case ENOSPC:
    case EDQUOT:
      return HostError::DiskFull;
    case EMFILE:
    case ENFILE:
      return HostError::TooManyFiles;
    case EEXIST:
      return HostError::Exists;
    case EXDEV:
      return HostError::CrossDevice;
    default:
      return HostError::IoError;
  }
}

// For calls on a handle: no path to look at, and ENOENT cannot arise.
HostError FromErrno(int error) {
  return FromErrno(error, std::string());
}

}  // namespace

// A game folder may hold symbolic links that point anywhere. Every folder a call works in must
// really lie inside the folder the program was started in, and a file is never opened through
// a link, so no game file can lead a read or a write out of it.
bool PosixFileSystem::InsideStartFolder(const std::string& folder) {
  if (startFolder_.empty()) {
    char* start = ::realpath(".", nullptr);
    if (start == nullptr) return false;
    startFolder_ = start;
    std::free(start);
  }
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return true;  // a folder that is not there: the call reports that
  const std::string real = resolved;
  std::free(resolved);
  if (startFolder_ == "/" || real == startFolder_) return true;
  return real.size() > startFolder_.size() &&
         real.compare(0, startFolder_.size(), startFolder_) == 0 &&
         real[startFolder_.size()] == '/';
}

HostError PosixFileSystem::Open(const std::string& path, OpenKind kind, int& handle) {
  if (!InsideStartFolder(ParentOf(path))) return HostError::AccessDenied;
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (kind) {
    case OpenKind::Read:
      flags |= O_RDONLY;
      break;
    case OpenKind::WriteEmpty:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case OpenKind::WriteKeep:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenKind::CreateFresh:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a missing folder.
    if (errno == ENOENT && kind != OpenKind::Read) return HostError::FolderMissing;
    return FromErrno(errno, path);
  }
  // A folder opens for reading on POSIX; as a file it is refused.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return FromErrno(error, path);
  }
  handle = fd;
  return HostError::None;
}

HostError PosixFileSystem::ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                                  size_t& got) {
  got = 0;
  while (got < capacity) {
    const ssize_t n = ::pread(handle, buffer + got, capacity - got, off_t(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) break;  // the end of the file
    got += size_t(n);
  }
  return HostError::None;
}

HostError PosixFileSystem::WriteAt(int handle, uint64_t offset, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(handle, data + done, size - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    done += size_t(n);
  }
  return HostError::None;
}

HostError PosixFileSystem::FileSize(int handle, uint64_t& size) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return FromErrno(errno);
  size = uint64_t(info.st_size);
  return HostError::None;
}

HostError PosixFileSystem::Sync(int handle) {
  if (::fsync(handle) != 0) return FromErrno(errno);
  return HostError::None;
}

HostError PosixFileSystem::Close(int handle) {
  // The descriptor is gone after close whatever it reports, so EINTR is not retried.
  if (::close(handle) != 0 && errno != EINTR) return FromErrno(errno);
  return HostError::None;
}

HostError PosixFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  if (!InsideStartFolder(ParentOf(from)) || !InsideStartFolder(ParentOf(to))) {
    return HostError::AccessDenied;
  }
  auto renameError = [&](int error) {
    if (error != ENOENT) return FromErrno(error, to);
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return MissingKind(from);
    return HostError::FolderMissing;  // the old file is there: the new name's folder is not
  };
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) != 0) return renameError(errno);
    return HostError::None;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return HostError::None;
  }
  if (errno != EINVAL && errno != ENOSYS) return renameError(errno);
  // A file system without the no-replace rename: a hard link fails atomically on an existing
  // name, and removing the old name then completes the move.
  if (::link(from.c_str(), to.c_str()) != 0) return renameError(errno);
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return FromErrno(error, from);
  }
  return HostError::None;
}

HostError PosixFileSystem::Remove(const std::string& path) {
  if (!InsideStartFolder(ParentOf(path))) return HostError::AccessDenied;
  if (::unlink(path.c_str()) != 0) return FromErrno(errno, path);
  return HostError::None;
}

HostError PosixFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const std::string folder = path.empty() ? "." : path;
  if (!InsideStartFolder(folder)) return HostError::AccessDenied;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return HostError::FolderMissing;
    return FromErrno(errno, folder);
  }
  std::vector<FolderEntry> found;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item;
    item.name = name;
    bool isRegular = entry->d_type == DT_REG;
    item.isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // The entry's type is not in the listing, or it is a link: ask for what it names.
      struct stat info {};
      if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0) {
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
  if (error != 0) return FromErrno(error, folder);
  entries = std::move(found);
  return HostError::None;
}

HostError PosixFileSystem::SyncFolder(const std::string& path) {
  const std::string folder = path.empty() ? "." : path;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, folder);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; the rename itself is then all there is.
  if (result != 0 && error != EINVAL) return FromErrno(error, folder);
  return HostError::None;
}

}  // namespace lorvex
