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

#include "state/channel_table.h"

namespace lorvex {

struct GameState;

// The collecting path. The checks of every read (false when a failure has been raised); the
// field read after them; the comment-skipping read.
bool CanReadField(GameState& state, int channel);
void CollectField(GameState& state, int channel, std::string& target, uint64_t* fieldStart);
bool CollectNextField(GameState& state, int channel, std::string& field);

}  // namespace lorvex
