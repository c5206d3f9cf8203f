// The browser's file system on the plain POSIX calls that the emscripten file system serves.
#include "platform/web_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "host/file_system_errors.h"
#include "host/path_names.h"

namespace lorvex {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

HostError FromErrno(int error, const std::string& path = {}) {
  // ENOENT names either the file or a folder on its way; only a look at the parent tells which.
  if (error == ENOENT) {
    return !path.empty() && IsFolder(ParentOf(path)) ? HostError::NotFound
                                                     : HostError::FolderMissing;
  }
  return HostErrorOf(error);
}

// The size of the file just opened at the handle, which is closed when that fails. A folder
// opens too; reading it is refused. Both questions go by the handle: the browser's file system
// answers a status by looking the path up again.
HostError SizeOfOpened(int fd, const std::string& path, uint64_t& size) {
  char probe;
  const off_t end = ::pread(fd, &probe, 0, 0) < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    const int error = errno;
    ::close(fd);
    return FromErrno(error, path);
  }
  size = uint64_t(end);
  return HostError::None;
}

}  // namespace

bool StaysBelowCurrentFolder(const std::string& path) {
  return !path.empty() && StaysBelowStart(path);
}

HostError WebFileSystem::Open(const std::string& path, OpenKind kind, int& handle) {
  if (!StaysBelowCurrentFolder(path)) return HostError::AccessDenied;
  if (kind == OpenKind::Read && !Keeps(path)) return OpenRead(path, handle);
  int flags = O_NOFOLLOW;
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
  if (kind != OpenKind::Read) FilesChange();  // it may create or empty the file
  const bool kept = Keeps(path);
  // Opened to be written, a kept file changes only where it is made or emptied (or written).
  const bool changes = kept && (kind == OpenKind::WriteEmpty || kind == OpenKind::CreateFresh ||
                                (kind == OpenKind::WriteKeep && !Exists(path)));
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a missing folder.
    if (errno == ENOENT && kind != OpenKind::Read) return HostError::FolderMissing;
    return FromErrno(errno, path);
  }
  uint64_t size = 0;
  if (HostError error = SizeOfOpened(fd, path, size); error != HostError::None) return error;
  handle = fd;
  open_[fd] = OpenFile{path, size, kept};
  if (changes) storage_.changed(path);
  return HostError::None;
}

// A file outside the kept folders is read whole at its first open, and later opens of the path
// read that copy.
HostError WebFileSystem::OpenRead(const std::string& path, int& handle) {
  auto known = read_.find(path);
  if (known == read_.end()) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return FromErrno(errno, path);
    uint64_t size = 0;
    if (HostError error = SizeOfOpened(fd, path, size); error != HostError::None) return error;
    if (size > kLargestCopy) {  // read where it is
      handle = fd;
      open_[fd] = OpenFile{path, size, false};
      return HostError::None;
    }
    std::string bytes(size_t(size), '\0');
    size_t got = 0;
    const HostError error = ReadAt(fd, 0, bytes.data(), bytes.size(), got);
    ::close(fd);
    if (error != HostError::None) return error;
    bytes.resize(got);
    known = read_.emplace(path, std::make_shared<const std::string>(std::move(bytes))).first;
  }
  do {
    if (nextReading_ == std::numeric_limits<int>::max()) nextReading_ = kFirstReadingHandle;
    handle = nextReading_++;
  } while (reading_.count(handle) != 0);
  reading_.emplace(handle, known->second);
  return HostError::None;
}

HostError WebFileSystem::OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) {
  handle = -1;
  // What the storage keeps is looked up name by name: that reads it again first.
  if (!StaysBelowCurrentFolder(path) || Keeps(path)) return HostError::None;
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return HostError::None;
  // Whatever keeps the file from opening so is left to the walk, which gives the answer.
  int opened = -1;
  if (OpenRead(path, opened) != HostError::None) return HostError::None;
  handle = opened;
  entry = FolderEntry{.name = name, .isFolder = false, .isPlainFile = name[0] != '.'};
  return HostError::None;
}

HostError WebFileSystem::ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                                size_t& got) {
  got = 0;
  if (auto copy = reading_.find(handle); copy != reading_.end()) {
    const std::string& bytes = *copy->second;
    if (offset < bytes.size()) got = bytes.copy(buffer, capacity, size_t(offset));
    return HostError::None;
  }
  while (got < capacity) {
    const ssize_t n = ::pread(handle, buffer + got, capacity - got, off_t(offset + got));
    if (n < 0) return FromErrno(errno);
    if (n == 0) break;  // the end of the file
    got += size_t(n);
  }
  return HostError::None;
}

HostError WebFileSystem::WriteAt(int handle, uint64_t offset, const char* data, size_t size) {
  if (reading_.count(handle) != 0) return HostErrorOf(EBADF);  // opened for reading
  read_.clear();  // the file may be read as another path
  size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(handle, data + done, size - done, off_t(offset + done));
    if (n < 0) {
      error = errno;
      break;
    }
    done += size_t(n);
  }
  // What was written counts for the size even when a later part failed.
  if (auto known = open_.find(handle); known != open_.end()) {
    if (offset + done > known->second.size) known->second.size = offset + done;
    if (known->second.kept) storage_.changed(known->second.path);
  }
  return FromErrno(error);
}

HostError WebFileSystem::FileSize(int handle, uint64_t& size) {
  if (auto copy = reading_.find(handle); copy != reading_.end()) {
    size = copy->second->size();
    return HostError::None;
  }
  if (auto known = open_.find(handle); known != open_.end()) {
    size = known->second.size;
    return HostError::None;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0) return FromErrno(errno);
  size = uint64_t(info.st_size);
  return HostError::None;
}

HostError WebFileSystem::Sync(int handle) {
  if (reading_.count(handle) != 0) return HostError::None;  // nothing written
  if (auto known = open_.find(handle); known != open_.end() && known->second.kept)
    return storage_.write();
  if (::fsync(handle) != 0) return FromErrno(errno);
  return HostError::None;
}

HostError WebFileSystem::Close(int handle) {
  if (reading_.erase(handle) != 0) return HostError::None;
  open_.erase(handle);
  if (::close(handle) != 0) return FromErrno(errno);
  return HostError::None;
}

HostError WebFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  if (!StaysBelowCurrentFolder(from) || !StaysBelowCurrentFolder(to)) {
    return HostError::AccessDenied;
  }
  if (!Exists(from)) return FromErrno(ENOENT, from);
  FilesChange();
  if (!replace && Exists(to)) return HostError::Exists;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    // The old file is there, so a missing entry is the new name's folder.
    return errno == ENOENT ? HostError::FolderMissing : FromErrno(errno, to);
  }
  Changed(from);
  Changed(to);
  return HostError::None;
}

HostError WebFileSystem::Remove(const std::string& path) {
  if (!StaysBelowCurrentFolder(path)) return HostError::AccessDenied;
  FilesChange();
  if (::unlink(path.c_str()) != 0) return FromErrno(errno, path);
  Changed(path);
  return HostError::None;
}

HostError WebFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const std::string folder = path.empty() ? "." : path;
  if (!StaysBelowCurrentFolder(folder)) return HostError::AccessDenied;
  // Another page may have saved or removed games in a kept folder since it was last listed.
  if (Keeps(folder) && storage_.reread(folder)) listings_.erase(folder);
  if (auto kept = listings_.find(folder); kept != listings_.end()) {
    entries = kept->second;
    return HostError::None;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno == ENOENT ? HostError::FolderMissing : FromErrno(errno, folder);
  std::vector<FolderEntry> found;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item;
    item.name = name;
    item.isFolder = entry->d_type == DT_DIR;
    item.isPlainFile = entry->d_type == DT_REG && name[0] != '.';
    found.push_back(std::move(item));
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return FromErrno(error, folder);
  listings_[folder] = found;
  entries = std::move(found);
  return HostError::None;
}

HostError WebFileSystem::LookUp(const std::string& path, const std::string& name,
                                std::vector<FolderEntry>& entries) {
  const std::string folder = path.empty() ? "." : path;
  if (!StaysBelowCurrentFolder(folder)) return HostError::AccessDenied;
  if (Keeps(folder) && storage_.reread(folder)) listings_.erase(folder);
  struct stat info {};
  if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
      ::lstat((folder + "/" + name).c_str(), &info) == 0) {
    entries.resize(1);
    entries[0] = FolderEntry{.name = name,
                             .isFolder = S_ISDIR(info.st_mode),
                             .isPlainFile = S_ISREG(info.st_mode) && name[0] != '.'};
    return HostError::None;
  }
  return ListFolder(folder, entries);
}

HostError WebFileSystem::SyncFolder(const std::string& path) {
  const std::string folder = path.empty() ? "." : path;
  if (Keeps(folder)) return storage_.write();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FromErrno(errno, folder);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) return FromErrno(error, folder);
  return HostError::None;
}

}  // namespace lorvex
