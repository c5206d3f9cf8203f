// The field syntax shared by every file the program reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvex {

struct GameState;

// A trimmed field or keyboard line: its value and the character after the value (-1 for none).
struct TrimmedField {
  std::string value;
  int following = -1;
};
TrimmedField TrimField(std::string_view collected);

// The reads leave their target as it was when they fail. A tool that points at fields asks for
// fieldStart: the offset in the file of the field's first byte after its leading blanks.
void ReadField(GameState& state, int channel, std::string& target, uint64_t* fieldStart = nullptr);
void ReadIntegerField(GameState& state, int channel, int16_t& target);
// The one-field skip: the very next field, whatever it holds. False when the read failed, as at
// the end of the data.
bool SkipField(GameState& state, int channel);
// The comment-skipping read; arms the reader trap. Gives false, with an empty field, when the
// data ended before a field that is not a comment.
bool ReadNextField(GameState& state, int channel, std::string& field);
// ReadNextField without a copy: the field is viewed where it stands in the channel's read-ahead,
// or where the collecting path collected it. The view holds until the next read of a field.
bool ViewNextField(GameState& state, int channel, std::string_view& field);
// The search for a field: tests for the end of the file and reads the next field with
// ReadNextField, until the field is `wanted` (true) or the data ended (false). The fields are
// compared where they stand in the read-ahead where that can be done; the reads, failures and
// the position after the search are those of the plain loop.
bool ReadOnToField(GameState& state, int channel, std::string_view wanted);
// The searches of a loop of reads with no test for the end: the fields are read as a loop of
// ReadNextField calls (comments passed over), or of ReadField calls each as one step
// (StepSucceeded; every field compared), would read them, until one is `wanted` (true) or a
// read fails (false, the failure taken by the armed trap as that read's). Compared in place
// where that can be done, like ReadOnToField.
bool ReadNextFieldsUntil(GameState& state, int channel, std::string_view wanted);
bool ReadFieldsUntil(GameState& state, int channel, std::string_view wanted);

}  // namespace lorvex
