// The field reader's two paths. The reads of field_reader.h (in field_reader_in_place.cpp) take
// the common fields where they stand in a channel's read-ahead, their ends found many bytes at a
// time, and compare a searched field where it stands; whatever they decline goes to the
// collecting path (field_reader.cpp), which reads byte by byte by the full rules and is the
// reference: the fast paths give its answers for the same bytes, and the differential fuzzer
// (lorvex_search_fuzz) holds the two to each other. ChannelTable::inPlaceReads off leaves the
// collecting path alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lorvex {

struct GameState;

// The fast path's marks of the bytes that end an unquoted field, one bit for each byte of one
// fill of a channel's read-ahead (bit i of word w for the byte 64 * w + i), made as the reader
// gets to them: the words from `first` to before `end` are made. Marks of another fill (a new
// read, or another channel's read-ahead) are made again.
struct StopMarks {
  static constexpr size_t kToTheEnd = SIZE_MAX;
  std::unique_ptr<uint64_t[]> bits;
  uint64_t fill = 0;  // the read-ahead fill the marks are of (FileChannel::readAheadFill)
  size_t first = 0;
  size_t end = 0;
};

// The collecting path. The checks of every read (false when a failure has been raised); the
// field read after them; the comment-skipping read.
bool CanReadField(GameState& state, int channel);
void CollectField(GameState& state, int channel, std::string& target, uint64_t* fieldStart);
bool CollectNextField(GameState& state, int channel, std::string& field);

}  // namespace lorvex
