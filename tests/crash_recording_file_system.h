// A file system for the tests that records every call and can tell, at any point of a run, the
// states a power cut at that point may leave on the disk. The files live in memory; the record
// is every change in terms of inodes. A change is safe once synced: a file's data once the file
// is synced after it, a folder's names (a file made, removed or renamed) once the folder is
// synced after it. Every change not yet safe may be kept or lost, in any combination, and a
// write that is kept may be kept only in some of its blocks; a rename lands whole or not at all.
// So a crash state is the start image with the safe changes and one choice of the others.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/memory_file_system.h"

namespace lorvex::testing {

class CrashRecordingFileSystem final : public FileSystem {
 public:
  // The size of the pieces a write reaches the disk in, aligned in the file.
  static constexpr uint64_t kBlock = 4096;

  explicit CrashRecordingFileSystem(MemoryImage start) : start_(start), live_(std::move(start)) {
    live_.log = &changes_;
  }

  HostError Open(const std::string& p, OpenKind k, int& h) override {
    return Counted(), live_.Open(p, k, h);
  }
  HostError ReadAt(int h, uint64_t o, char* b, size_t c, size_t& g) override {
    return Counted(), live_.ReadAt(h, o, b, c, g);
  }
  HostError WriteAt(int h, uint64_t o, const char* d, size_t s) override {
    return Counted(), live_.WriteAt(h, o, d, s);
  }
  HostError FileSize(int h, uint64_t& s) override { return Counted(), live_.FileSize(h, s); }
  HostError Sync(int h) override { return Counted(), live_.Sync(h); }
  HostError Close(int h) override { return Counted(), live_.Close(h); }
  HostError Rename(const std::string& f, const std::string& t, bool r) override {
    return Counted(), live_.Rename(f, t, r);
  }
  HostError Remove(const std::string& p) override { return Counted(), live_.Remove(p); }
  HostError ListFolder(const std::string& p, std::vector<FolderEntry>& e) override {
    return Counted(), live_.ListFolder(p, e);
  }
  HostError SyncFolder(const std::string& p) override { return Counted(), live_.SyncFolder(p); }
  HostError LookUp(const std::string& f, const std::string& n,
                   std::vector<FolderEntry>& e) override {
    return Counted(), live_.LookUp(f, n, e);
  }
  HostError OpenAsSpelled(const std::string& p, int& h, FolderEntry& e) override {
    return Counted(), live_.OpenAsSpelled(p, h, e);
  }

  long calls() const { return calls_; }
  // The changes so far: a crash point is a number of them, 0 to changes().size().
  const std::vector<MemoryChange>& changes() const { return changes_; }
  const MemoryImage& live() const { return live_.image(); }

  // Whether a power cut can fall after this many changes: not between the two halves of one
  // rename, which is one call.
  bool IsPoint(size_t point) const {
    return point == 0 || point >= changes_.size() || changes_[point].renameGroup == 0 ||
           changes_[point].renameGroup != changes_[point - 1].renameGroup;
  }

  // The pieces of the changes before the point that a power cut may keep or lose, each one
  // choice: a block of a write, a truncation, a name made or removed, a whole rename.
  struct Piece {
    size_t change;      // the change it comes from (the first, for a rename)
    uint64_t from = 0;  // a write's piece: its bytes from..to of the change's data
    uint64_t to = 0;
  };
  std::vector<Piece> Unsafe(size_t point) const {
    std::vector<Piece> pieces;
    for (size_t i = 0; i < point; ++i) {
      const MemoryChange& change = changes_[i];
      if (change.kind == MemoryChange::SyncFile || change.kind == MemoryChange::SyncFolder)
        continue;
      if (change.renameGroup != 0 && i > 0 && changes_[i - 1].renameGroup == change.renameGroup)
        continue;  // the rename's second half goes with its first
      if (IsSafe(i, point)) continue;
      if (change.kind != MemoryChange::Write) {
        pieces.push_back({i});
        continue;
      }
      const uint64_t end = change.offset + change.data.size();
      for (uint64_t at = change.offset; at < end;) {
        const uint64_t next = std::min(end, (at / kBlock + 1) * kBlock);
        pieces.push_back({i, at - change.offset, next - change.offset});
        at = next;
      }
    }
    return pieces;
  }

  // The disk after a power cut at the point, keeping the unsafe pieces whose bit is set.
  MemoryImage CrashState(size_t point, const std::vector<Piece>& unsafe,
                         const std::vector<bool>& kept) const {
    std::map<size_t, std::vector<size_t>> piecesOf;  // change -> its unsafe pieces
    for (size_t i = 0; i < unsafe.size(); ++i) piecesOf[unsafe[i].change].push_back(i);
    MemoryImage image = start_;
    for (size_t i = 0; i < point; ++i) {
      const MemoryChange& change = changes_[i];
      size_t owner = i;  // a rename's second half is decided by its first
      if (change.renameGroup != 0 && i > 0 && changes_[i - 1].renameGroup == change.renameGroup)
        owner = i - 1;
      auto unsafePieces = piecesOf.find(owner);
      if (unsafePieces == piecesOf.end()) {
        ApplyChange(image, change);
        continue;
      }
      if (change.kind != MemoryChange::Write) {
        if (kept[unsafePieces->second.front()]) ApplyChange(image, change);
        continue;
      }
      for (size_t index : unsafePieces->second) {
        if (!kept[index]) continue;
        const Piece& piece = unsafe[index];
        MemoryChange part = change;
        part.offset = change.offset + piece.from;
        part.data = change.data.substr(size_t(piece.from), size_t(piece.to - piece.from));
        ApplyChange(image, part);
      }
    }
    return image;
  }

  // Calls visit with every crash state of the point when there are at most 2^fullBits choices,
  // otherwise with a fixed sample: nothing kept, everything kept, each piece alone kept or alone
  // lost, then choices drawn from a generator seeded by the point, up to samples in all.
  // Gives the number of choices tried.
  long ForEachCrashState(size_t point, int fullBits, long samples,
                         const std::function<void(const MemoryImage&)>& visit) const {
    const std::vector<Piece> unsafe = Unsafe(point);
    const size_t n = unsafe.size();
    std::vector<std::vector<bool>> choices;
    if (n <= size_t(fullBits)) {
      for (uint64_t mask = 0; mask < (uint64_t(1) << n); ++mask) {
        std::vector<bool> kept(n);
        for (size_t bit = 0; bit < n; ++bit) kept[bit] = (mask >> bit) & 1;
        choices.push_back(std::move(kept));
      }
    } else {
      choices.push_back(std::vector<bool>(n, false));
      choices.push_back(std::vector<bool>(n, true));
      for (size_t bit = 0; bit < n; ++bit) {
        std::vector<bool> alone(n, false), allBut(n, true);
        alone[bit] = true;
        allBut[bit] = false;
        choices.push_back(std::move(alone));
        choices.push_back(std::move(allBut));
      }
      std::mt19937_64 random(point);
      while (long(choices.size()) < samples) {
        std::vector<bool> kept(n);
        for (size_t bit = 0; bit < n; ++bit) kept[bit] = random() & 1;
        choices.push_back(std::move(kept));
      }
    }
    for (const auto& kept : choices) visit(CrashState(point, unsafe, kept));
    return long(choices.size());
  }

 private:
  void Counted() { ++calls_; }

  // Whether the change at index is synced before the point: a file's data by a sync of the
  // file, a folder's names by a sync of the folder (both folders, for a rename between two).
  bool IsSafe(size_t index, size_t point) const {
    const MemoryChange& change = changes_[index];
    auto syncedAfter = [&](MemoryChange::Kind sync, uint64_t inode) {
      for (size_t j = index + 1; j < point; ++j) {
        if (changes_[j].kind == sync && changes_[j].inode == inode) return true;
      }
      return false;
    };
    switch (change.kind) {
      case MemoryChange::Write:
      case MemoryChange::Truncate:
        return syncedAfter(MemoryChange::SyncFile, change.inode);
      case MemoryChange::Link:
      case MemoryChange::Unlink: {
        bool safe = syncedAfter(MemoryChange::SyncFolder, change.inode);
        if (change.renameGroup != 0 && index + 1 < changes_.size() &&
            changes_[index + 1].renameGroup == change.renameGroup)
          safe = safe && syncedAfter(MemoryChange::SyncFolder, changes_[index + 1].inode);
        return safe;
      }
      case MemoryChange::SyncFile:
      case MemoryChange::SyncFolder:
        return true;
    }
    return true;
  }

  MemoryImage start_;
  MemoryFileSystem live_;
  std::vector<MemoryChange> changes_;
  long calls_ = 0;
};

}  // namespace lorvex::testing
