// A file system held in memory, for the tests and the fuzzers: folders and files are inodes in
// one table (an image that can be copied, compared and started from), paths are names joined by
// "/" below its root, and nothing ever reaches the disk. Its answers are the POSIX host's for
// the same cases. Every change can be logged in terms of inodes, which the crash-recording file
// system replays to make the states a power cut may leave.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/file_system.h"
#include "host/path_names.h"

namespace lorvex::testing {

struct MemoryInode {
  bool isFolder = false;
  std::string data;                                      // a file's bytes
  std::map<std::string, uint64_t, std::less<>> entries;  // a folder's names
  bool operator==(const MemoryInode&) const = default;
};

struct MemoryImage {
  static constexpr uint64_t kRoot = 1;
  std::unordered_map<uint64_t, MemoryInode> inodes{{kRoot, MemoryInode{true, {}, {}}}};
  uint64_t nextInode = kRoot + 1;

  // The inode a path names (names joined by "/"; "" and "." are the root), if any.
  std::optional<uint64_t> Find(std::string_view path) const {
    uint64_t at = kRoot;
    const bool found = EveryPathName(path, [&](std::string_view name, bool) {
      if (name.empty() || name == ".") return true;
      const MemoryInode& folder = inodes.at(at);
      if (!folder.isFolder) return false;
      auto it = folder.entries.find(name);
      if (it == folder.entries.end()) return false;
      at = it->second;
      return true;
    });
    if (!found) return std::nullopt;
    return at;
  }
  // Makes the folders of a path and a file at it with these bytes.
  void Put(std::string_view path, std::string data) {
    uint64_t at = kRoot;
    EveryPathName(path, [&](std::string_view piece, bool last) {
      if (piece.empty() || piece == ".") return true;
      const std::string name(piece);
      auto& entries = inodes.at(at).entries;
      auto it = entries.find(name);
      if (it == entries.end()) {
        const uint64_t made = nextInode++;
        inodes[made] = MemoryInode{!last, {}, {}};
        it = entries.emplace(name, made).first;
      }
      at = it->second;
      if (last) inodes.at(at).data = std::move(data);
      return true;
    });
  }
  void MakeFolder(std::string_view path) { Put(std::string(path) + "/.", {}); }
  // Every file below a folder: path -> bytes ("path/" -> "" for a folder).
  std::map<std::string, std::string> Files(std::string_view below = "") const {
    std::map<std::string, std::string> files;
    const auto start = Find(below);
    if (start) Collect(*start, std::string(below), files);
    return files;
  }

 private:
  void Collect(uint64_t at, const std::string& path,
               std::map<std::string, std::string>& out) const {
    const MemoryInode& inode = inodes.at(at);
    if (!inode.isFolder) {
      out[path] = inode.data;
      return;
    }
    if (!path.empty()) out[path + "/"] = "";
    for (const auto& [name, child] : inode.entries)
      Collect(child, path.empty() ? name : path + "/" + name, out);
  }
};

// One change of an image, in terms of inodes, as the crash-recording file system replays it.
struct MemoryChange {
  enum Kind {
    Write,       // file: data at offset
    Truncate,    // file: cut to size
    Link,        // folder: name -> inode (a file made, or a rename's arrival)
    Unlink,      // folder: name removed when it names inode
    SyncFile,    // file: its data reaches the disk
    SyncFolder,  // folder: its names reach the disk
  };
  Kind kind = Write;
  uint64_t inode = 0;   // the file, or the folder
  uint64_t target = 0;  // Link, Unlink: the inode named
  std::string name;
  uint64_t offset = 0;  // Write, Truncate (the size)
  std::string data;
  // A rename is an Unlink and a Link that land together or not at all: both carry its number.
  long renameGroup = 0;

  static MemoryChange Of(Kind kind, uint64_t inode, uint64_t target = 0, std::string name = {},
                         uint64_t offset = 0, std::string data = {}, long renameGroup = 0) {
    MemoryChange change;
    change.kind = kind;
    change.inode = inode;
    change.target = target;
    change.name = std::move(name);
    change.offset = offset;
    change.data = std::move(data);
    change.renameGroup = renameGroup;
    return change;
  }
};

// A file made during a run has no inode in an image from before it: its first change there
// makes it, empty.
inline void ApplyChange(MemoryImage& image, const MemoryChange& change) {
  if (change.kind == MemoryChange::Link) image.inodes.try_emplace(change.target);
  auto inode = image.inodes.try_emplace(change.inode).first;
  switch (change.kind) {
    case MemoryChange::Write: {
      std::string& data = inode->second.data;
      if (data.size() < change.offset + change.data.size())
        data.resize(size_t(change.offset + change.data.size()), '\0');
      data.replace(size_t(change.offset), change.data.size(), change.data);
      break;
    }
    case MemoryChange::Truncate:
      inode->second.data.resize(size_t(change.offset), '\0');
      break;
    case MemoryChange::Link:
      inode->second.entries[change.name] = change.target;
      break;
    case MemoryChange::Unlink: {
      auto it = inode->second.entries.find(change.name);
      if (it != inode->second.entries.end() && it->second == change.target)
        inode->second.entries.erase(it);
      break;
    }
    case MemoryChange::SyncFile:
    case MemoryChange::SyncFolder:
      break;
  }
}

class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(MemoryImage image = {}) : image_(std::move(image)) {}

  MemoryImage& image() { return image_; }
  const MemoryImage& image() const { return image_; }
  // Every change from now on is appended here (nullptr: none are kept).
  std::vector<MemoryChange>* log = nullptr;

  HostError Open(const std::string& path, OpenKind kind, int& handle) override {
    uint64_t folder = 0;
    std::string name;
    if (HostError error = Parent(path, folder, name); error != HostError::None) return error;
    auto& entries = image_.inodes.at(folder).entries;
    auto it = entries.find(name);
    uint64_t file = 0;
    if (it == entries.end()) {
      if (kind == OpenKind::Read) return HostError::NotFound;
      file = image_.nextInode++;
      image_.inodes[file] = MemoryInode{};
      Change(MemoryChange::Of(MemoryChange::Link, folder, file, name));
      entries.emplace(name, file);
    } else {
      if (kind == OpenKind::CreateFresh) return HostError::Exists;
      file = it->second;
      if (image_.inodes.at(file).isFolder) return HostError::AccessDenied;
      if (kind == OpenKind::WriteEmpty && !image_.inodes.at(file).data.empty()) {
        Change(MemoryChange::Of(MemoryChange::Truncate, file));
        image_.inodes.at(file).data.clear();
      }
    }
    handle = nextHandle_++;
    open_[handle] = file;
    return HostError::None;
  }
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t capacity,
                   size_t& got) override {
    const MemoryInode* file = FileOf(handle);
    if (file == nullptr) return HostError::IoError;
    got = offset >= file->data.size() ? 0 : file->data.copy(buffer, capacity, size_t(offset));
    return HostError::None;
  }
  HostError WriteAt(int handle, uint64_t offset, const char* data, size_t size) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return HostError::IoError;
    MemoryChange change =
        MemoryChange::Of(MemoryChange::Write, it->second, 0, {}, offset, std::string(data, size));
    ApplyChange(image_, change);
    Change(std::move(change));
    return HostError::None;
  }
  HostError FileSize(int handle, uint64_t& size) override {
    const MemoryInode* file = FileOf(handle);
    if (file == nullptr) return HostError::IoError;
    size = file->data.size();
    return HostError::None;
  }
  HostError Sync(int handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return HostError::IoError;
    Change(MemoryChange::Of(MemoryChange::SyncFile, it->second));
    return HostError::None;
  }
  HostError Close(int handle) override {
    return open_.erase(handle) == 1 ? HostError::None : HostError::IoError;
  }
  HostError Rename(const std::string& from, const std::string& to, bool replace) override {
    uint64_t fromFolder = 0, toFolder = 0;
    std::string fromName, toName;
    if (HostError error = Parent(from, fromFolder, fromName); error != HostError::None)
      return error;
    if (HostError error = Parent(to, toFolder, toName); error != HostError::None) return error;
    auto& fromEntries = image_.inodes.at(fromFolder).entries;
    auto moved = fromEntries.find(fromName);
    if (moved == fromEntries.end()) return HostError::NotFound;
    const uint64_t inode = moved->second;
    auto& toEntries = image_.inodes.at(toFolder).entries;
    auto there = toEntries.find(toName);
    if (there != toEntries.end()) {
      if (there->second == inode) return HostError::None;
      if (!replace) return HostError::Exists;
      if (image_.inodes.at(there->second).isFolder) return HostError::AccessDenied;
    }
    const long group = ++renames_;
    Change(MemoryChange::Of(MemoryChange::Unlink, fromFolder, inode, fromName, 0, {}, group));
    Change(MemoryChange::Of(MemoryChange::Link, toFolder, inode, toName, 0, {}, group));
    fromEntries.erase(moved);
    toEntries[toName] = inode;
    return HostError::None;
  }
  HostError Remove(const std::string& path) override {
    uint64_t folder = 0;
    std::string name;
    if (HostError error = Parent(path, folder, name); error != HostError::None) return error;
    auto& entries = image_.inodes.at(folder).entries;
    auto it = entries.find(name);
    if (it == entries.end()) return HostError::NotFound;
    if (image_.inodes.at(it->second).isFolder) return HostError::AccessDenied;
    Change(MemoryChange::Of(MemoryChange::Unlink, folder, it->second, name));
    entries.erase(it);
    return HostError::None;
  }
  HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    uint64_t folder = 0;
    if (HostError error = Folder(path, folder); error != HostError::None) return error;
    entries.clear();
    for (const auto& [name, inode] : image_.inodes.at(folder).entries)
      entries.push_back(Entry(name, inode));
    return HostError::None;
  }
  HostError SyncFolder(const std::string& path) override {
    uint64_t folder = 0;
    if (HostError error = Folder(path, folder); error != HostError::None) return error;
    Change(MemoryChange::Of(MemoryChange::SyncFolder, folder));
    return HostError::None;
  }
  HostError LookUp(const std::string& path, const std::string& name,
                   std::vector<FolderEntry>& entries) override {
    uint64_t folder = 0;
    if (HostError error = Folder(path, folder); error != HostError::None) return error;
    const auto& names = image_.inodes.at(folder).entries;
    if (auto it = names.find(name); it != names.end()) {
      entries.assign(1, Entry(name, it->second));
      return HostError::None;
    }
    return ListFolder(path, entries);
  }
  HostError OpenAsSpelled(const std::string& path, int& handle, FolderEntry& entry) override {
    handle = -1;
    if (!Confined(path)) return HostError::None;
    const auto file = image_.Find(path);
    if (!file || image_.inodes.at(*file).isFolder) return HostError::None;
    const size_t slash = path.rfind('/');
    entry = Entry(path.substr(slash == std::string::npos ? 0 : slash + 1), *file);
    handle = nextHandle_++;
    open_[handle] = *file;
    return HostError::None;
  }

  size_t OpenHandles() const { return open_.size(); }

 private:
  static bool Confined(std::string_view path) { return StaysBelowStart(path); }
  HostError Folder(std::string_view path, uint64_t& folder) const {
    if (!Confined(path)) return HostError::AccessDenied;
    const auto found = image_.Find(path);
    if (!found || !image_.inodes.at(*found).isFolder) return HostError::FolderMissing;
    folder = *found;
    return HostError::None;
  }
  HostError Parent(const std::string& path, uint64_t& folder, std::string& name) const {
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return HostError::AccessDenied;
    return Folder(slash == std::string::npos ? std::string_view(".")
                                             : std::string_view(path).substr(0, slash),
                  folder);
  }
  FolderEntry Entry(const std::string& name, uint64_t inode) const {
    FolderEntry entry;
    entry.name = name;
    entry.isFolder = image_.inodes.at(inode).isFolder;
    entry.isPlainFile = !entry.isFolder && name[0] != '.';
    entry.device = 1;
    entry.inode = inode;
    return entry;
  }
  const MemoryInode* FileOf(int handle) const {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &image_.inodes.at(it->second);
  }
  void Change(MemoryChange change) {
    if (log != nullptr) log->push_back(std::move(change));
  }

  MemoryImage image_;
  std::map<int, uint64_t> open_;
  int nextHandle_ = 3;
  long renames_ = 0;
};

}  // namespace lorvex::testing
