// Numbered file channels over the host's file system. Every path passes the name rules before
// it reaches the host. Reading and writing go through one buffer per channel, so a field is
// collected from memory and a line is not a system call.
#include "files/file_channel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/name_rules.h"
#include "host/file_system.h"
#include "host/host.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

constexpr size_t kWriteFlushAt = 64 * 1024;
constexpr char kEndOfDataMark = 0x1A;  // Ctrl-Z: nothing from it on is data
constexpr uint64_t kAppendTail = 128;  // an append looks for the mark among this many last bytes

FileSystem& Files(GameState& state) {
  return *state.host->files;
}

bool ValidNumber(int channel) {
  return channel >= 1 && channel <= kChannelCount;
}

const FileChannel kUnusedChannel;

FileChannel& ChannelAt(GameState& state, int channel) {
  return state.channels.channels[size_t(channel)];
}

}  // namespace

ChannelSlots::~ChannelSlots() {
  for (size_t channel = 0; channel < made_.size(); ++channel) {
    if (made_[channel]) Slot(channel)->~FileChannel();
  }
}

void ChannelSlots::Make(size_t channel) {
  new (storage_[channel].bytes) FileChannel();
  made_[channel] = true;
}

const FileChannel& ChannelSlots::operator[](size_t channel) const {
  return made_[channel] ? *Slot(channel) : kUnusedChannel;
}

namespace {

// Marks every write, delete and rename: a read-ahead from before it may no longer be the file.
void FilesChanged(GameState& state) {
  ++state.channels.generation;
}

// ---- Failure numbers --------------------------------------------------------------------------

// What was being done when the host refused; each has its own failure numbers.
enum class Operation { OpenRead, OpenWrite, OpenAppend, ReadData, WriteData, Delete, Rename };

int FailureFor(Operation operation, HostError error) {
  switch (operation) {
    case Operation::OpenRead:
      switch (error) {
        case HostError::FolderMissing:
          return kPathNotFound;
        case HostError::Locked:
          return kPermissionDenied;
        case HostError::AccessDenied:
          return kPathFileAccessError;
        default:
          return kFileNotFound;  // a missing file, and every other refusal
      }
    case Operation::OpenWrite:
      switch (error) {
        case HostError::NotFound:  // a file that is created cannot be missing: its folder is
        case HostError::FolderMissing:
          return kPathNotFound;
        case HostError::Locked:
          return kPermissionDenied;
        case HostError::TooManyFiles:
        case HostError::DiskFull:
          return kTooManyFiles;  // no further file can be made
        default:
          return kPathFileAccessError;
      }
    case Operation::OpenAppend:
      switch (error) {
        case HostError::NotFound:
        case HostError::FolderMissing:
          return kPathNotFound;
        case HostError::Locked:
          return kPermissionDenied;
        default:
          return kPathFileAccessError;
      }
    case Operation::ReadData:
      return error == HostError::Locked ? kPermissionDenied : kPathFileAccessError;
    case Operation::WriteData:
      switch (error) {
        case HostError::DiskFull:
          return kDiskFull;
        case HostError::Locked:
          return kPermissionDenied;
        default:
          return kPathFileAccessError;
      }
    case Operation::Delete:
      switch (error) {
        case HostError::NotFound:
        case HostError::FolderMissing:
          return kFileNotFound;
        case HostError::Locked:
          return kPermissionDenied;
        default:
          return kPathFileAccessError;
      }
    case Operation::Rename:
      switch (error) {
        case HostError::NotFound:
          return kFileNotFound;
        case HostError::FolderMissing:
          return kPathNotFound;
        case HostError::Exists:
          return kFileAlreadyExists;
        case HostError::CrossDevice:
          return kRenameAcrossDisks;
        case HostError::Locked:
          return kPermissionDenied;
        default:
          return kPathFileAccessError;
      }
  }
  return kPathFileAccessError;
}

bool SameFile(const FileChannel& channel, const std::string& fullName, const FolderEntry* entry) {
  if (channel.fullName == fullName) return true;
  // Two spellings of one file, as on a disk that ignores letter case.
  return entry != nullptr && entry->inode != 0 && channel.inode == entry->inode &&
         channel.device == entry->device;
}

bool OpenOnAnyChannel(const GameState& state, const std::string& fullName,
                      const FolderEntry* entry = nullptr) {
  for (int i = 1; i <= kChannelCount; ++i) {
    const FileChannel& channel = state.channels.channels[size_t(i)];
    if (channel.mode != ChannelMode::Closed && SameFile(channel, fullName, entry)) return true;
  }
  return false;
}

// ---- Buffers ----------------------------------------------------------------------------------

// Writes out a write channel's buffer at its place in the file.
HostError Flush(GameState& state, FileChannel& channel) {
  // A read channel's buffer holds what was read ahead: there is nothing to write.
  if (channel.mode == ChannelMode::Read || channel.buffer.empty()) return HostError::None;
  FilesChanged(state);
  const HostError error = Files(state).WriteAt(channel.handle, channel.bufferStart,
                                               channel.buffer.data(), channel.buffer.size());
  if (error == HostError::None) {
    channel.bufferStart += channel.buffer.size();
    channel.buffer.clear();
  }
  return error;
}

// The bytes a fill looks at for the end-of-data mark at once: the rest of what it read is looked
// at when a reader gets to it, or by a search that looks for the mark itself as it goes (one
// pass over the bytes instead of two).
constexpr size_t kLookedAtOnce = 64;

// The read bytes of the read-ahead up to `upTo` are looked at for the end-of-data mark: those
// before the first mark become data, and the data ends at the mark.
void LookForEndOfData(GameState& state, FileChannel& channel, size_t upTo) {
  const char* bytes = channel.readAhead.get();
  const size_t from = channel.readAheadLength;
  if (const void* mark = std::memchr(bytes + from, kEndOfDataMark, upTo - from)) {
    upTo = size_t(static_cast<const char*>(mark) - bytes);
    channel.readAheadRead = upTo;
    channel.dataEnd = channel.bufferStart + upTo;
  }
  channel.readAheadLength = upTo;
  // What the field reader marked in the shorter read-ahead is made again.
  channel.readAheadFill = ++state.channels.readAheadFills;
}

// On a read channel: 1 when a byte of data stands at the position (it is then in the buffer),
// 0 at the end of the data, -1 when the host failed to read (the failure has been raised).
// A read that gives fewer bytes than it asked for has met the end of the file: no size is asked
// for beforehand.
int Available(GameState& state, FileChannel& channel) {
  if (channel.position >= channel.dataEnd) return 0;
  if (channel.position >= channel.bufferStart &&
      channel.position < channel.bufferStart + channel.readAheadLength) {
    return 1;
  }
  // Bytes read and not yet looked at follow the data: they are looked at now.
  if (channel.position == channel.bufferStart + channel.readAheadLength &&
      channel.readAheadLength < channel.readAheadRead) {
    LookForEndOfData(state, channel, channel.readAheadRead);
    return channel.position < channel.dataEnd ? 1 : 0;
  }
  // A file may be huge (a sparse one of a terabyte): a stop signal is looked at before each
  // chunk, so that no read outlasts it.
  EndIfStopped(state);
  const size_t most = std::clamp<size_t>(state.channels.readChunk, 1, kLongestRead);
  const bool goesOn = channel.readAheadLength > 0 &&
                      channel.position == channel.bufferStart + channel.readAheadLength;
  const size_t chunk = std::min(most, goesOn ? 2 * channel.readAheadAsked : kReadChunk);
  const size_t want = size_t(std::min<uint64_t>(chunk, channel.dataEnd - channel.position));
  // Left uninitialised: only the pages a read fills are ever touched.
  if (channel.readAheadCapacity < chunk) {
    channel.readAhead.reset(new char[chunk]);
    channel.readAheadCapacity = chunk;
  }
  channel.bufferStart = channel.position;
  channel.readAheadLength = channel.readAheadRead = 0;
  channel.readAheadAsked = chunk;
  channel.readAheadFill = ++state.channels.readAheadFills;
  channel.readAheadGeneration = state.channels.generation;
  size_t got = 0;
  const HostError error =
      Files(state).ReadAt(channel.handle, channel.position, channel.readAhead.get(), want, got);
  if (error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::ReadData, error));
    return -1;
  }
  if (got < want) channel.dataEnd = channel.position + got;
  channel.readAheadRead = got;
  LookForEndOfData(state, channel, std::min(got, kLookedAtOnce));
  return channel.readAheadLength == 0 ? 0 : 1;
}

// The channel becomes free; its read-ahead and name storage stay for the next open.
void ResetChannel(FileChannel& channel) {
  std::unique_ptr<char[]> readAhead = std::move(channel.readAhead);
  const size_t capacity = channel.readAheadCapacity;
  std::string fullName = std::move(channel.fullName);
  channel = FileChannel{};
  channel.readAhead = std::move(readAhead);
  channel.readAheadCapacity = capacity;
  fullName.clear();
  channel.fullName = std::move(fullName);
}

}  // namespace

// ---- Operations -------------------------------------------------------------------------------

namespace {

// How an open treats a file that is already there.
enum class Existing { Use, Replace };

void OpenOn(GameState& state, std::string_view path, int channel, ChannelMode mode,
            Existing existing) {
  if (!ValidNumber(channel)) return RaiseFailure(state, kBadFileNameOrNumber);
  if (ChannelAt(state, channel).mode != ChannelMode::Closed) {
    return RaiseFailure(state, kFileAlreadyOpen);
  }
  if (mode == ChannelMode::Closed) return RaiseFailure(state, kBadFileMode);
  const Operation operation = mode == ChannelMode::Read    ? Operation::OpenRead
                              : mode == ChannelMode::Write ? Operation::OpenWrite
                                                           : Operation::OpenAppend;
  // The path as checked is built where the last open's was, so an open allocates nothing.
  std::string& spelled = state.channels.openPath;
  if (!CheckedPath(state, path, false, spelled)) return RaiseFailure(state, kBadFileName);
  FileSystem& files = Files(state);
  ResolvedPath resolved;
  const std::string* fullName = &spelled;
  FolderEntry found;
  const FolderEntry* entry = nullptr;
  std::string freshName;
  int handle = -1;
  if (mode == ChannelMode::Read) {
    // Mostly every name is spelled as on disk, and one call opens the file; the walk below is
    // for the rest, and gives the same file when both can.
    if (HostError error = files.OpenAsSpelled(spelled, handle, found); error != HostError::None) {
      return RaiseFailure(state, FailureFor(operation, error));
    }
    if (handle >= 0) entry = &found;
  }
  if (handle < 0) {
    if (HostError error = Resolve(state, spelled, resolved); error != HostError::None) {
      return RaiseFailure(state, FailureFor(operation, error));
    }
    // Writing needs the file to itself; several channels may read one file.
    entry = resolved.entry ? &*resolved.entry : nullptr;
    if (mode != ChannelMode::Read && OpenOnAnyChannel(state, resolved.fullName, entry)) {
      return RaiseFailure(state, kFileAlreadyOpen);
    }

    OpenKind kind = mode == ChannelMode::Read    ? OpenKind::Read
                    : mode == ChannelMode::Write ? OpenKind::WriteEmpty
                                                 : OpenKind::WriteKeep;
    fullName = &resolved.fullName;
    if (existing == Existing::Replace) {
      // A fresh file under the name as built: whatever stood there (a stale copy, a planted
      // link) is removed, never written through.
      if (resolved.entry) {
        if (HostError error = files.Remove(resolved.fullName); error != HostError::None) {
          return RaiseFailure(state, FailureFor(operation, error));
        }
      }
      kind = OpenKind::CreateFresh;
      freshName = JoinPath(resolved.folder, resolved.builtName);
      fullName = &freshName;
    }
    if (HostError error = files.Open(*fullName, kind, handle); error != HostError::None) {
      return RaiseFailure(state, FailureFor(operation, error));
    }
  }
  if (mode != ChannelMode::Read) FilesChanged(state);
  uint64_t size = 0;
  uint64_t position = 0;
  // A read channel learns the file's end from its reads.
  HostError error = mode == ChannelMode::Append ? files.FileSize(handle, size) : HostError::None;
  if (error == HostError::None && mode == ChannelMode::Append) {
    // Writing starts at the end, or on the first end-of-data mark near the end, overwriting it.
    position = size;
    const uint64_t tailStart = size > kAppendTail ? size - kAppendTail : 0;
    std::string tail(size_t(size - tailStart), '\0');
    size_t got = 0;
    error = files.ReadAt(handle, tailStart, tail.data(), tail.size(), got);
    if (error == HostError::None) {
      const size_t mark = tail.substr(0, got).find(kEndOfDataMark);
      if (mark != std::string::npos) position = tailStart + mark;
    }
  }
  if (error != HostError::None) {
    files.Close(handle);
    return RaiseFailure(state, FailureFor(operation, error));
  }

  FileChannel& opened = ChannelAt(state, channel);
  ResetChannel(opened);
  opened.mode = mode;
  opened.fullName = *fullName;
  if (entry != nullptr && existing == Existing::Use) {
    opened.device = entry->device;
    opened.inode = entry->inode;
  }
  opened.handle = handle;
  opened.position = position;
  opened.bufferStart = position;
}

}  // namespace

void OpenChannel(GameState& state, std::string_view path, int channel, ChannelMode mode) {
  OpenOn(state, path, channel, mode, Existing::Use);
}

void OpenFreshChannel(GameState& state, std::string_view path, int channel) {
  OpenOn(state, path, channel, ChannelMode::Write, Existing::Replace);
}

void CloseChannel(GameState& state, int channel) {
  if (!ValidNumber(channel)) return RaiseFailure(state, kBadFileNameOrNumber);
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode == ChannelMode::Closed) return;
  const HostError flushed = Flush(state, open);
  const HostError closed = Files(state).Close(open.handle);
  // The channel is free even when its last output could not be written: that output cannot be
  // kept anywhere, and a channel left open would refuse every later open of its number.
  ResetChannel(open);
  if (flushed != HostError::None)
    return RaiseFailure(state, FailureFor(Operation::WriteData, flushed));
  if (closed != HostError::None)
    return RaiseFailure(state, FailureFor(Operation::WriteData, closed));
}

bool AtEndOfFile(GameState& state, int channel) {
  // A byte of data in the read buffer answers at once.
  if (ValidNumber(channel) && ChannelAt(state, channel).mode == ChannelMode::Read &&
      PeekBufferedByte(ChannelAt(state, channel)) != kNotBuffered) {
    return false;
  }
  // A failed test answers true, so a loop that reads until the end stops.
  if (!ValidNumber(channel) || ChannelAt(state, channel).mode == ChannelMode::Closed) {
    RaiseFailure(state, kBadFileNameOrNumber);
    return true;
  }
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read) {
    RaiseFailure(state, kBadFileMode);
    return true;
  }
  if (open.atEnd) return true;
  return Available(state, open) != 1;
}

void RewindChannel(GameState& state, int channel) {
  if (!ValidNumber(channel) || ChannelAt(state, channel).mode == ChannelMode::Closed) {
    return RaiseFailure(state, kBadFileNameOrNumber);
  }
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read) {
    if (HostError error = Flush(state, open); error != HostError::None) {
      return RaiseFailure(state, FailureFor(Operation::WriteData, error));
    }
    open.position = 0;
    open.bufferStart = 0;
    return;
  }
  // Reading starts again on the file as it is now; its end is learned again from the reads.
  open.position = 0;
  open.atEnd = false;
  open.readAheadLength = open.readAheadRead = 0;
  open.bufferStart = 0;
  open.dataEnd = kEndNotKnown;
}

void RewindKeepingReadAhead(GameState& state, int channel) {
  if (ValidNumber(channel)) {
    FileChannel& open = ChannelAt(state, channel);
    const bool current = open.mode == ChannelMode::Read && open.bufferStart == 0 &&
                         open.readAheadGeneration == state.channels.generation &&
                         (open.readAheadLength > 0 || open.dataEnd == 0);
    if (current) {
      open.position = 0;
      open.atEnd = false;
      return;
    }
  }
  RewindChannel(state, channel);
}

void WriteLine(GameState& state, int channel, std::string_view text) {
  if (!ValidNumber(channel) || ChannelAt(state, channel).mode == ChannelMode::Closed) {
    return RaiseFailure(state, kBadFileNameOrNumber);
  }
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode == ChannelMode::Read) return RaiseFailure(state, kBadFileMode);
  const size_t before = open.buffer.size();
  open.buffer.append(text);
  open.buffer.append("\r\n");
  if (open.buffer.size() >= kWriteFlushAt) {
    if (HostError error = Flush(state, open); error != HostError::None) {
      // The line is taken back; what was buffered before it stays for a later write-out.
      open.buffer.resize(before);
      return RaiseFailure(state, FailureFor(Operation::WriteData, error));
    }
  }
  open.position += text.size() + 2;
}

void SyncChannel(GameState& state, int channel) {
  if (!ValidNumber(channel) || ChannelAt(state, channel).mode == ChannelMode::Closed) {
    return RaiseFailure(state, kBadFileNameOrNumber);
  }
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode == ChannelMode::Read) return RaiseFailure(state, kBadFileMode);
  HostError error = Flush(state, open);
  if (error == HostError::None) error = Files(state).Sync(open.handle);
  if (error != HostError::None) RaiseFailure(state, FailureFor(Operation::WriteData, error));
}

namespace {

// What a delete of a name leaves: nothing that answers to it, or the one file an open finds.
enum class Spellings { AllDeleted, FoundOneKept };

void DeleteMatching(GameState& state, std::string_view pattern, Spellings spellings) {
  // Only a delete of all may take wildcards.
  const bool keepFound = spellings == Spellings::FoundOneKept;
  std::string checked;
  if (!CheckedPath(state, pattern, !keepFound, checked)) return RaiseFailure(state, kBadFileName);
  ResolvedPath resolved;
  if (HostError error = Resolve(state, checked, resolved, LastFolder::WholeListing);
      error != HostError::None) {
    return RaiseFailure(state, FailureFor(Operation::Delete, error));
  }
  // A pattern deletes every plain file it matches; a name without wildcards, every file it
  // means: on a disk that tells letter case apart a folder may hold several spellings of one
  // name, and none of them may outlive the delete to be found by the next open. Folders and
  // hidden files are never deleted.
  const bool wildcards = HasWildcard(resolved.builtName);
  std::vector<const FolderEntry*> matches;
  for (const FolderEntry& entry : resolved.listing) {
    if (entry.isPlainFile && (wildcards ? WildcardMatch(resolved.builtName, entry.name)
                                        : SameIgnoringCase(entry.name, resolved.builtName))) {
      if (keepFound && JoinPath(resolved.folder, entry.name) == resolved.fullName) continue;
      matches.push_back(&entry);
    }
  }
  if (matches.empty()) {
    if (!keepFound) RaiseFailure(state, kFileNotFound);
    return;
  }
  FilesChanged(state);
  for (const FolderEntry* match : matches) {
    const std::string fullName = JoinPath(resolved.folder, match->name);
    if (OpenOnAnyChannel(state, fullName, match)) return RaiseFailure(state, kFileAlreadyOpen);
    if (HostError error = Files(state).Remove(fullName); error != HostError::None) {
      return RaiseFailure(state, FailureFor(Operation::Delete, error));
    }
  }
}

}  // namespace

void DeleteFiles(GameState& state, std::string_view pattern) {
  DeleteMatching(state, pattern, Spellings::AllDeleted);
}

void DeleteOtherSpellings(GameState& state, std::string_view path) {
  DeleteMatching(state, path, Spellings::FoundOneKept);
}

namespace {

// Both names of a rename, resolved and checked; false when a failure has been raised.
bool ResolveRenamePair(GameState& state, std::string_view fromPath, std::string_view toPath,
                       ResolvedPath& from, ResolvedPath& to) {
  std::string checkedFrom, checkedTo;
  if (!CheckedPath(state, fromPath, false, checkedFrom) ||
      !CheckedPath(state, toPath, false, checkedTo)) {
    RaiseFailure(state, kBadFileName);
    return false;
  }
  HostError error = Resolve(state, checkedFrom, from);
  if (error == HostError::None) error = Resolve(state, checkedTo, to);
  if (error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::Rename, error));
    return false;
  }
  if (OpenOnAnyChannel(state, from.fullName, from.entry ? &*from.entry : nullptr) ||
      OpenOnAnyChannel(state, to.fullName, to.entry ? &*to.entry : nullptr)) {
    RaiseFailure(state, kFileAlreadyOpen);
    return false;
  }
  if (!from.entry) {
    RaiseFailure(state, kFileNotFound);
    return false;
  }
  return true;
}

}  // namespace

void RenameFile(GameState& state, std::string_view oldPath, std::string_view newPath) {
  ResolvedPath from, to;
  if (!ResolveRenamePair(state, oldPath, newPath, from, to)) return;
  std::string target = to.fullName;
  if (to.entry) {
    // A new name that only changes the case of the old one is the same file, renamed.
    if (to.fullName != from.fullName) return RaiseFailure(state, kFileAlreadyExists);
    target = JoinPath(to.folder, to.builtName);
    if (target == from.fullName) return;
  }
  FilesChanged(state);
  if (HostError error = Files(state).Rename(from.fullName, target, false);
      error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::Rename, error));
  }
}

void ReplaceFile(GameState& state, std::string_view newContentPath, std::string_view targetPath) {
  ResolvedPath from, to;
  if (!ResolveRenamePair(state, newContentPath, targetPath, from, to)) return;
  if (from.fullName == to.fullName) return;
  FilesChanged(state);
  FileSystem& files = Files(state);
  if (HostError error = files.Rename(from.fullName, to.fullName, true); error != HostError::None) {
    return RaiseFailure(state, FailureFor(Operation::Rename, error));
  }
  // The rename is done; a folder that cannot be synced is still reported, because the
  // replacement may then not survive a crash.
  if (HostError error = files.SyncFolder(to.folder.empty() ? "." : to.folder);
      error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::WriteData, error));
  }
}

namespace {

// The path's file as it stands on disk; false when there is none. A failure on the way has been
// raised (a missing folder is one).
bool Look(GameState& state, std::string_view path, Operation operation, ResolvedPath& resolved) {
  std::string checked;
  if (!CheckedPath(state, path, false, checked)) {
    RaiseFailure(state, kBadFileName);
    return false;
  }
  if (HostError error = Resolve(state, checked, resolved); error != HostError::None) {
    RaiseFailure(state, FailureFor(operation, error));
    return false;
  }
  return resolved.entry.has_value();
}

}  // namespace

bool FileExists(GameState& state, std::string_view path) {
  ResolvedPath resolved;
  return Look(state, path, Operation::OpenRead, resolved) && resolved.entry->isPlainFile;
}

void RemoveFile(GameState& state, std::string_view path) {
  ResolvedPath resolved;
  if (!Look(state, path, Operation::Delete, resolved)) return;
  if (OpenOnAnyChannel(state, resolved.fullName, &*resolved.entry)) {
    return RaiseFailure(state, kFileAlreadyOpen);
  }
  FilesChanged(state);
  if (HostError error = Files(state).Remove(resolved.fullName); error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::Delete, error));
  }
}

void CheckWritable(GameState& state, std::string_view path) {
  ResolvedPath resolved;
  if (!Look(state, path, Operation::OpenWrite, resolved)) return;
  if (OpenOnAnyChannel(state, resolved.fullName, &*resolved.entry)) {
    return RaiseFailure(state, kFileAlreadyOpen);
  }
  FileSystem& files = Files(state);
  int handle = -1;
  HostError error = files.Open(resolved.fullName, OpenKind::WriteKeep, handle);
  if (error == HostError::None) error = files.Close(handle);
  if (error != HostError::None) RaiseFailure(state, FailureFor(Operation::OpenWrite, error));
}

void SyncFolderOf(GameState& state, std::string_view path) {
  std::string checked;
  if (!CheckedPath(state, path, false, checked)) return RaiseFailure(state, kBadFileName);
  ResolvedPath resolved;
  if (HostError error = Resolve(state, checked, resolved); error != HostError::None) {
    return RaiseFailure(state, FailureFor(Operation::WriteData, error));
  }
  if (HostError error = Files(state).SyncFolder(resolved.folder.empty() ? "." : resolved.folder);
      error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::WriteData, error));
  }
}

std::vector<std::string> MatchingNames(GameState& state, std::string_view pattern) {
  std::vector<std::string> found;
  std::string checked;
  if (!CheckedPath(state, pattern, true, checked)) {
    RaiseFailure(state, kBadFileName);
    return found;
  }
  ResolvedPath resolved;
  if (HostError error = Resolve(state, checked, resolved, LastFolder::WholeListing);
      error != HostError::None) {
    RaiseFailure(state, FailureFor(Operation::OpenRead, error));
    return found;
  }
  for (const FolderEntry& entry : resolved.listing) {
    if (entry.isPlainFile && WildcardMatch(resolved.builtName, entry.name)) {
      found.push_back(entry.name);
    }
  }
  return found;
}

FolderHold HoldFolder(GameState& state, std::string_view path) {
  std::string checked;
  if (!CheckedPath(state, path, false, checked)) return FolderHold::Held;
  ResolvedPath resolved;
  if (Resolve(state, checked, resolved) != HostError::None || !resolved.entry ||
      !resolved.entry->isFolder) {
    return FolderHold::Held;
  }
  const bool again = state.channels.heldFolder == resolved.fullName;
  const HostError error = Files(state).HoldFolder(resolved.fullName);
  if (error == HostError::Locked) return FolderHold::Taken;
  if (error != HostError::None && error != HostError::LocksRefused) return FolderHold::Held;
  // The game's paths go to the folder held from here on.
  std::string gameFolder;
  if (CheckedPath(state, state.gameFolder, false, gameFolder) &&
      SameIgnoringCase(gameFolder, checked)) {
    state.channels.heldFolder = resolved.fullName;
    state.channels.heldFor = state.gameFolder;
  }
  return error == HostError::LocksRefused && !again ? FolderHold::Unlocked : FolderHold::Held;
}

void ForgetReadAhead(GameState& state) {
  FilesChanged(state);
}

bool IsChannelOpen(const GameState& state, int channel) {
  return ValidNumber(channel) &&
         state.channels.channels[size_t(channel)].mode != ChannelMode::Closed;
}

void CloseAllChannels(GameState& state) {
  // The program is ending: what cannot be written now is not reported to a trap that would end
  // the program a second time.
  for (int i = 1; i <= kChannelCount; ++i) {
    if (!IsChannelOpen(state, i)) continue;  // and a channel never used stays unmade
    FileChannel& open = ChannelAt(state, i);
    Flush(state, open);
    Files(state).Close(open.handle);
    ResetChannel(open);
  }
}

int PeekByte(GameState& state, int channel) {
  if (!ValidNumber(channel)) return kNoByte;
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read || open.atEnd) return kNoByte;
  switch (Available(state, open)) {
    case 1:
      return static_cast<unsigned char>(open.readAhead[open.position - open.bufferStart]);
    case 0:
      open.atEnd = true;
      return kNoByte;
    default:
      return kByteReadFailed;
  }
}

void SkipByte(GameState& state, int channel) {
  if (!ValidNumber(channel)) return;
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read) return;
  if (open.position >= open.bufferStart &&
      open.position < open.bufferStart + open.readAheadLength) {
    ++open.position;
  }
}

void TakeLookedAtBytes(GameState& state, FileChannel& channel) {
  const size_t upTo = size_t(channel.position - channel.bufferStart);
  if (upTo <= channel.readAheadLength) return;
  channel.readAheadLength = upTo;
  channel.readAheadFill = ++state.channels.readAheadFills;
}

std::string_view BufferedBytes(GameState& state, int channel) {
  if (!ValidNumber(channel)) return {};
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read || open.atEnd || Available(state, open) != 1) return {};
  return ReadAheadFromPosition(open);
}

void SkipBytes(GameState& state, int channel, size_t count) {
  if (!ValidNumber(channel)) return;
  FileChannel& open = ChannelAt(state, channel);
  if (open.mode != ChannelMode::Read) return;
  open.position =
      std::min<uint64_t>(open.position + count, open.bufferStart + open.readAheadLength);
}

}  // namespace lorvex
