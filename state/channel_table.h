// The record of the numbered file channels, which the game state holds: what each channel is
// (its file, position and buffers) and the table's own counters and test seams. The operations
// on channels are in files/file_channel.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace lorvex {

struct GameState;

// The fast path's marks of where unquoted fields end (a comma, an LF, a NUL, a CR that no LF
// follows: a CR LF is marked at its LF), one bit for each byte of one fill of a channel's
// read-ahead (bit i of word w for the byte 64 * w + i), made as the reader
// gets to them: the words from `first` to before `end` are made. Marks of another fill (a new
// read, or another channel's read-ahead) are made again.
struct StopMarks {
  static constexpr size_t kToTheEnd = SIZE_MAX;
  std::unique_ptr<uint64_t[]> bits;
  uint64_t fill = 0;  // the read-ahead fill the marks are of (FileChannel::readAheadFill)
  size_t first = 0;
  size_t end = 0;
};

enum class ChannelMode { Closed, Read, Write, Append };

constexpr int kChannelCount = 255;  // channels 1..255

constexpr uint64_t kEndNotKnown = UINT64_MAX;
// A read-ahead fill asks for kReadChunk bytes, and a fill that goes on where the last one ended
// (a long search or a read through a large file) for twice what that one asked, up to
// kLongestRead: fewer calls for a long file, no larger read for a short one.
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kLongestRead = 256 * 1024;
constexpr size_t kWidestSearchVector = 64;

struct FileChannel {
  ChannelMode mode = ChannelMode::Closed;
  std::string fullName;  // the name the file was found or created under; open checks compare it
  uint64_t device = 0;   // and the identity of the file found, where the host tells it
  uint64_t inode = 0;
  int handle = -1;
  uint64_t position = 0;  // next byte to read or write
  bool atEnd = false;     // reading: a read met the end of the data
  // Reading: the offset of the first 0x1A, or the file's size once a read has met its end.
  uint64_t dataEnd = kEndNotKnown;
  std::string buffer;  // writing: bytes not yet written
  // Reading: the file's bytes from bufferStart on are the first readAheadLength of readAhead,
  // which hold no end-of-data mark; the read gave readAheadRead of them, and those after the
  // first readAheadLength are yet to be looked at for the mark.
  // The storage is kept from one open to the next, so a read clears no memory it does not fill.
  std::unique_ptr<char[]> readAhead;
  size_t readAheadCapacity = 0;  // the storage's size
  size_t readAheadLength = 0;
  size_t readAheadRead = 0;
  size_t readAheadAsked = 0;         // what the read that filled it asked for
  uint64_t readAheadGeneration = 0;  // the table's generation when the read-ahead was read
  uint64_t bufferStart = 0;
  // Which read filled the read-ahead, unique in the table (0: none yet): what the field reader
  // marked in a read-ahead is of one fill.
  uint64_t readAheadFill = 0;
};

// The channels by number, each made at its first use. Most games use a few of the 255: a table
// made whole at start-up would write some 47 KiB of fresh memory, a page fault every 4 KiB, before
// the first prompt. A channel never used reads as a closed one.
class ChannelSlots {
 public:
  ChannelSlots() {}  // provided, so that a value-initialised table leaves the storage untouched
  ~ChannelSlots();
  ChannelSlots(const ChannelSlots&) = delete;
  ChannelSlots& operator=(const ChannelSlots&) = delete;

  FileChannel& operator[](size_t channel) {
    if (!made_[channel]) Make(channel);
    return *Slot(channel);
  }
  const FileChannel& operator[](size_t channel) const;
  // The channel when it has been made (a channel never made is closed), without making it.
  FileChannel* IfMade(size_t channel) { return made_[channel] ? Slot(channel) : nullptr; }

 private:
  void Make(size_t channel);
  FileChannel* Slot(size_t channel) {
    return std::launder(reinterpret_cast<FileChannel*>(storage_[channel].bytes));
  }
  const FileChannel* Slot(size_t channel) const {
    return std::launder(reinterpret_cast<const FileChannel*>(storage_[channel].bytes));
  }

  struct alignas(FileChannel) Storage {
    unsigned char bytes[sizeof(FileChannel)];
  };
  std::array<bool, kChannelCount + 1> made_{};
  std::array<Storage, kChannelCount + 1> storage_;  // index 0 unused
};

struct ChannelTable {
  ChannelSlots channels;  // index 0 unused
  // Counts the moments after which a file may differ from what was read before: the program
  // wrote, deleted or renamed a file, or the player was asked for input. A read-ahead is kept
  // over a rewind only within one generation (RewindKeepingReadAhead).
  uint64_t generation = 0;
  // Test seams: the most a read of a channel asks the host for (at most kLongestRead), and
  // whether the field reader takes fields where they stand in the read-ahead (false: every
  // field goes through the byte-by-byte collecting path).
  size_t readChunk = kLongestRead;
  bool inPlaceReads = true;
  // Test seam: the widest vectors, in bytes, the search for a field in place may use; it uses
  // the widest the processor has up to that (64 or 32 where it has them, and at least the
  // 16-byte ones every x86-64 processor has).
  size_t widestSearchVector = kWidestSearchVector;
  std::string openPath;         // an open builds its checked path here, so it allocates nothing
  uint64_t readAheadFills = 0;  // the reads that have filled a read-ahead
  // The field reader's: the fast path's marks of the read-ahead read last, and the text the
  // collecting path collects in, so that a read allocates nothing.
  StopMarks stopMarks;
  std::string collectedField;
  std::string viewedField;  // a field a view read collected: its view points here
  // The game folder once held: its path as found on disk, which every path built inside the
  // game folder (heldFor, as typed) is resolved through, so that a folder or a case twin made
  // at the typed name later never takes the game's files.
  std::string heldFolder;
  std::string heldFor;
};

// Closes every open channel, writing what each still buffers (defined with the channels in
// files/file_channel.cpp): the state's end and the program's end call it.
void CloseAllChannels(GameState& state);

}  // namespace lorvex
