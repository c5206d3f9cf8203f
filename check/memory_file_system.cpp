/*
 * Keeps a tree of files and folders in memory behind the calls a disk would serve. Paths go
 * through Normal first, and files_ and folders_ are keyed by the result, with "" as the root.
 * files_ and open_ share a file's bytes by pointer, so a handle goes on working after its file is
 * renamed, removed or given a new string. Handle numbers come from nextHandle_, which only counts
 * up, so a closed one is not given out again.
 */
#include "check/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "host/path_names.h"

namespace lorvex::check {

std::string MemoryFileSystem::Normal(const std::string& path) {
  return NormalPath(path);
}

// True when the parent folder exists; for a bare "inv.vex" that is the root, looked up as "".
bool MemoryFileSystem::FolderOf(const std::string& normal) const {
  const size_t slash = normal.rfind('/');
  return folders_.count(slash == std::string::npos ? "" : normal.substr(0, slash)) != 0;
}

// Adds the folder and those above it: "g/SAVES" gives "g/SAVES" and "g". The loop stops at ""
// without inserting it, so the root has to be in folders_ by other means.
void MemoryFileSystem::AddFolder(const std::string& path) {
  std::string normal = Normal(path);
  while (!normal.empty()) {
    folders_.insert(normal);
    const size_t slash = normal.rfind('/');
    normal = slash == std::string::npos ? "" : normal.substr(0, slash);
  }
}

void MemoryFileSystem::AddFile(const std::string& path, std::string bytes) {
  const std::string normal = Normal(path);
  const size_t slash = normal.rfind('/');
  if (slash != std::string::npos) AddFolder(normal.substr(0, slash));
  // A file already under this name gets a new string, so handles open on it keep the old bytes.
  files_[normal] = std::make_shared<std::string>(std::move(bytes));
}

const std::string* MemoryFileSystem::Bytes(const std::string& path) const {
  const auto found = files_.find(Normal(path));
  return found == files_.end() ? nullptr : found->second.get();
}

HostError MemoryFileSystem::Open(const std::string& path, OpenKind kind, int& handle) {
  const std::string normal = Normal(path);
  // The order decides which error wins: a folder's own name gives AccessDenied, then a missing
  // parent gives FolderMissing, and only then does the file itself count.
  if (folders_.count(normal) != 0) return HostError::AccessDenied;
  if (!FolderOf(normal)) return HostError::FolderMissing;
  auto found = files_.find(normal);
  switch (kind) {
    case OpenKind::Read:
      if (found == files_.end()) return HostError::NotFound;
      break;
    case OpenKind::CreateFresh:
      if (found != files_.end()) return HostError::Exists;
      found = files_.emplace(normal, std::make_shared<std::string>()).first;
      break;
    case OpenKind::WriteEmpty:
      if (found == files_.end()) found = files_.emplace(normal, nullptr).first;
      // A new string instead of clearing the old one: handles opened earlier keep the bytes they
      // had.
      found->second = std::make_shared<std::string>();
      break;
    case OpenKind::WriteKeep:
      if (found == files_.end()) {
        found = files_.emplace(normal, std::make_shared<std::string>()).first;
      }
      break;
  }
  handle = nextHandle_++;
  open_[handle] = found->second;
  return HostError::None;
}

HostError MemoryFileSystem::ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                                   size_t& got) {
  got = 0;
  const auto found = open_.find(handle);
  if (found == open_.end()) return HostError::IoError;
  const std::string& bytes = *found->second;
  // Reading at or past the end succeeds with got at 0. A 10-byte file read from offset 8 with room
  // for 4 gives 2.
  if (offset < bytes.size()) {
    got = std::min(capacity, size_t(bytes.size() - offset));
    std::memcpy(buffer, bytes.data() + offset, got);
  }
  return HostError::None;
}

HostError MemoryFileSystem::WriteAt(int handle, uint64_t offset, const char* data, size_t size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return HostError::IoError;
  std::string& bytes = *found->second;
  // A write past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file make
  // it 7 long, with offsets 3 and 4 zero.
  if (bytes.size() < offset + size) bytes.resize(size_t(offset + size));
  std::memcpy(bytes.data() + offset, data, size);
  return HostError::None;
}

HostError MemoryFileSystem::FileSize(int handle, uint64_t& size) {
  const auto found = open_.find(handle);
  if (found == open_.end()) return HostError::IoError;
  size = found->second->size();
  return HostError::None;
}

HostError MemoryFileSystem::Close(int handle) {
  return open_.erase(handle) != 0 ? HostError::None : HostError::IoError;
}

HostError MemoryFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  const std::string source = Normal(from), target = Normal(to);
  const auto found = files_.find(source);
  if (found == files_.end()) return HostError::NotFound;
  if (!FolderOf(target)) return HostError::FolderMissing;
  if (!replace && files_.count(target) != 0) return HostError::Exists;
  // Held before the erase, which invalidates found. Open handles share this string and so follow
  // the file to its new name.
  auto bytes = found->second;
  files_.erase(found);
  files_[target] = std::move(bytes);
  return HostError::None;
}

HostError MemoryFileSystem::Remove(const std::string& path) {
  return files_.erase(Normal(path)) != 0 ? HostError::None : HostError::NotFound;
}

// Gives one entry when the name matches as spelled. Otherwise the whole listing comes back, so the
// caller still has to look for the name in it; ListFolder also picks the error for a missing
// folder.
HostError MemoryFileSystem::LookUp(const std::string& folder, const std::string& name,
                                   std::vector<FolderEntry>& entries) {
  const std::string normal = Normal(folder);
  if (folders_.count(normal) == 0) return ListFolder(folder, entries);
  const std::string path = normal.empty() ? name : normal + "/" + name;
  const bool isFolder = folders_.count(path) != 0;
  if (name.find('/') != std::string::npos || (!isFolder && files_.count(path) == 0)) {
    return ListFolder(folder, entries);
  }
  entries.resize(1);
  entries[0] = FolderEntry{};
  entries[0].name = name;
  entries[0].isFolder = isFolder;
  entries[0].isPlainFile = !isFolder && name[0] != '.';
  return HostError::None;
}

HostError MemoryFileSystem::OpenAsSpelled(const std::string& path, int& handle,
                                          FolderEntry& entry) {
  handle = -1;
  const std::string normal = Normal(path);
  const auto found = files_.find(normal);
  // A path with no file is no error here: the call returns None with the handle at -1, which the
  // caller has to test.
  if (found == files_.end()) return HostError::None;
  handle = nextHandle_++;
  open_[handle] = found->second;
  const size_t slash = normal.rfind('/');
  entry = FolderEntry{};
  entry.name = normal.substr(slash == std::string::npos ? 0 : slash + 1);
  entry.isPlainFile = entry.name[0] != '.';
  return HostError::None;
}

HostError MemoryFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  const std::string normal = Normal(path);
  if (folders_.count(normal) == 0) {
    return files_.count(normal) != 0 ? HostError::AccessDenied : HostError::FolderMissing;
  }
  entries.clear();
  const std::string prefix = normal.empty() ? "" : normal + "/";
  // Passes direct children only: under "g", "g/act.vex" passes, while "g/rooms/a" has a further
  // slash and does not.
  auto direct = [&](const std::string& name) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find('/', prefix.size()) == std::string::npos;
  };
  for (const std::string& folder : folders_) {
    if (!direct(folder)) continue;
    FolderEntry entry;
    entry.name = folder.substr(prefix.size());
    entry.isFolder = true;
    entries.push_back(entry);
  }
  for (const auto& [name, bytes] : files_) {
    if (!direct(name)) continue;
    FolderEntry entry;
    entry.name = name.substr(prefix.size());
    entry.isPlainFile = entry.name[0] != '.';
    entries.push_back(entry);
  }
  return HostError::None;
}

}  // namespace lorvex::check
