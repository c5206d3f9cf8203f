// Numbered file channels: every file the program touches is opened on a channel by number, read
// through a buffer and written line by line. Failures go to the armed trap with their numbers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/field_reader_in_place.h"
#include "state/channel_table.h"

namespace lorvex {

struct GameState;

// What was read before now is read again at the next rewind: a prompt or key wait calls it,
// since files may change while the program waits.
void ForgetReadAhead(GameState& state);

void OpenChannel(GameState& state, std::string_view path, int channel, ChannelMode mode);
void CloseChannel(GameState& state, int channel);
bool AtEndOfFile(GameState& state, int channel);
void RewindChannel(GameState& state, int channel);
// A rewind that keeps the read-ahead when it holds the file's start and nothing has been
// written, deleted, renamed or asked of the player since it was read (so it is what the file
// holds now): the room entry's second pass over a file it has just opened.
void RewindKeepingReadAhead(GameState& state, int channel);
void WriteLine(GameState& state, int channel, std::string_view text);
void DeleteFiles(GameState& state, std::string_view pattern);
void RenameFile(GameState& state, std::string_view oldPath, std::string_view newPath);

// Safe writing: the data written so far on a write channel reaches the disk, and a finished file
// replaces another in one step, so a crash leaves either the old or the new file.
void SyncChannel(GameState& state, int channel);
void ReplaceFile(GameState& state, std::string_view newContentPath, std::string_view targetPath);

// Writing a file that replaces another: a fresh file under the name as built, whatever stood at
// that name (a stale copy, a link planted there) removed first and never written through.
void OpenFreshChannel(GameState& state, std::string_view path, int channel);
// Whether a plain file answers to the path; false also when a failure on the way was raised.
bool FileExists(GameState& state, std::string_view path);
// Removes the file if there is one: a missing file is not a failure.
void RemoveFile(GameState& state, std::string_view path);
// Deletes every other spelling of the path's name (on a disk that tells letter case apart), so
// that only the file an open finds answers to it; none at all is not a failure.
void DeleteOtherSpellings(GameState& state, std::string_view path);
// An existing file at the path must itself be one that could be opened for writing (not
// read-only, not a link to another name); a missing one is fine.
void CheckWritable(GameState& state, std::string_view path);
// The renames made in the path's folder reach the disk.
void SyncFolderOf(GameState& state, std::string_view path);
// The names, as found on disk, of the plain files of a folder that match the last name of the
// pattern ("*" and "?" allowed there).
std::vector<std::string> MatchingNames(GameState& state, std::string_view pattern);

// Holds the game folder for this program until it ends: Taken when another program holds it.
// Unlocked, given once, when the file system keeps no locks: the folder is held, but a second
// program would not be kept out. A folder that cannot be held for another reason is played
// without (Held).
enum class FolderHold { Held, Unlocked, Taken };
FolderHold HoldFolder(GameState& state, std::string_view path);

bool IsChannelOpen(const GameState& state, int channel);

// Byte access for the field reader on a channel open for reading; -1 at the end of the data.
// PeekByte sets the at-end flag when it meets the end. When the host fails to read, the failure
// has been raised and PeekByte gives kByteReadFailed.
constexpr int kNoByte = -1;
constexpr int kByteReadFailed = -2;
int PeekByte(GameState& state, int channel);
void SkipByte(GameState& state, int channel);
// The fast path of PeekByte and SkipByte for a byte that is already in the read buffer:
// kNotBuffered when the slow path has to fill the buffer or tell the end.
constexpr int kNotBuffered = -3;
inline int PeekBufferedByte(const FileChannel& channel) {
  if (channel.atEnd || channel.position < channel.bufferStart ||
      channel.position - channel.bufferStart >= channel.readAheadLength) {
    return kNotBuffered;
  }
  return static_cast<unsigned char>(
      channel.readAhead[size_t(channel.position - channel.bufferStart)]);
}

// The bytes of the read-ahead from the position up to `end` (from the read-ahead's start):
// empty when none are.
inline std::string_view ReadAheadUpTo(const FileChannel& channel, size_t end) {
  if (channel.atEnd || channel.position < channel.bufferStart ||
      channel.position - channel.bufferStart >= end) {
    return {};
  }
  const size_t at = size_t(channel.position - channel.bufferStart);
  return std::string_view(channel.readAhead.get() + at, end - at);
}

// The bytes of data read ahead from the position on, without reading: empty when none are.
inline std::string_view ReadAheadFromPosition(const FileChannel& channel) {
  return ReadAheadUpTo(channel, channel.readAheadLength);
}

// The bytes read ahead from the position on, with those read but not yet looked at for the
// end-of-data mark (0x1A): for a search that looks for the mark itself as it goes. Empty when
// none are.
inline std::string_view ReadAheadNotLookedAt(const FileChannel& channel) {
  return ReadAheadUpTo(channel, channel.readAheadRead);
}
// After such a search has moved the position on over bytes it found no mark in, they are data.
void TakeLookedAtBytes(GameState& state, FileChannel& channel);

inline bool SkipBufferedByte(FileChannel& channel) {
  if (PeekBufferedByte(channel) == kNotBuffered) return false;
  ++channel.position;
  return true;
}

// The bytes of data buffered from the position on (empty at the end, or when the host failed to
// read, which PeekByte then tells), so that a reader can take a run of plain bytes at once.
std::string_view BufferedBytes(GameState& state, int channel);
void SkipBytes(GameState& state, int channel, size_t count);

}  // namespace lorvex
