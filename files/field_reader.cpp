// The field reader: the one field syntax of every file the program reads, collected from a
// channel's buffer byte by byte and then trimmed. This collecting path is the reference; the
// reads first try the fast paths of field_reader_in_place.cpp, which take the common fields
// where they stand and give the same answers.
#include "files/field_reader.h"

#include <cstdint>
#include <string>

#include "files/field_reader_in_place.h"
#include "files/file_channel.h"
#include "files/numbers.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

// ---- Collecting -------------------------------------------------------------------------------

enum class Collected { Field, NoField, Failed };

void Skip(GameState& state, int channel) {
  if (!SkipBufferedByte(state.channels.channels[size_t(channel)])) SkipByte(state, channel);
}

// The next byte, NUL included: a NUL decides a field's kind and breaks a run of line ends like
// any other byte; only collecting drops it.
int Next(GameState& state, int channel) {
  const int byte = PeekBufferedByte(state.channels.channels[size_t(channel)]);
  return byte != kNotBuffered ? byte : PeekByte(state, channel);
}

Collected AfterCarriageReturn(GameState& state, int channel) {
  const int c = Next(state, channel);
  if (c == kByteReadFailed) return Collected::Failed;
  if (c == '\n') Skip(state, channel);
  return Collected::Field;
}

// After a quoted field (or a blank in a number field): blanks go, a comma or a line end closes
// the field, and any other character is left to begin the next one.
Collected AfterFieldEnd(GameState& state, int channel) {
  int c;
  while ((c = Next(state, channel)) == ' ') Skip(state, channel);
  if (c == kByteReadFailed) return Collected::Failed;
  if (c == ',') Skip(state, channel);
  if (c == '\r') {
    Skip(state, channel);
    return AfterCarriageReturn(state, channel);
  }
  return Collected::Field;
}

// Leading blanks; NoField when the data ends before anything else.
Collected SkipLeadingBlanks(GameState& state, int channel) {
  int c;
  while ((c = Next(state, channel)) == ' ') Skip(state, channel);
  if (c == kByteReadFailed) return Collected::Failed;
  return c == kNoByte ? Collected::NoField : Collected::Field;
}

// The length of the leading run of bytes that are none of Special.
template <unsigned char... Special>
size_t PlainRunLength(std::string_view run) {
  size_t plain = 0;
  while (plain < run.size() && ((static_cast<unsigned char>(run[plain]) != Special) && ...)) {
    ++plain;
  }
  return plain;
}

// Takes the buffered run of bytes up to the next one that needs a look of its own.
template <unsigned char... Special>
void TakePlainRun(GameState& state, int channel, std::string& out) {
  const std::string_view run = BufferedBytes(state, channel);
  const size_t plain = PlainRunLength<Special...>(run);
  if (plain == 0) return;
  out.append(run.data(), plain);
  SkipBytes(state, channel, plain);
}

// A NUL is dropped while collecting, after the field's kind has been decided: a NUL first makes
// the field unquoted, and a NUL after a line end stops "directly after" it.
Collected CollectText(GameState& state, int channel, std::string& out) {
  if (Collected leading = SkipLeadingBlanks(state, channel); leading != Collected::Field) {
    return leading;
  }
  if (Next(state, channel) == '"') {
    // The opening quotation mark is kept, so that trimming sees a quoted value.
    out += '"';
    Skip(state, channel);
    for (;;) {
      TakePlainRun<'"', '\0'>(state, channel, out);
      const int c = Next(state, channel);
      if (c == kByteReadFailed) return Collected::Failed;
      if (c == kNoByte) return Collected::Field;
      Skip(state, channel);
      if (c == '"') return AfterFieldEnd(state, channel);
      if (c != '\0') out += char(c);
    }
  }
  for (;;) {
    TakePlainRun<',', '\r', '\n', '\0'>(state, channel, out);
    int c = Next(state, channel);
    if (c == kByteReadFailed) return Collected::Failed;
    if (c == kNoByte) return Collected::Field;
    Skip(state, channel);
    if (c == ',') return Collected::Field;
    if (c == '\r') return AfterCarriageReturn(state, channel);
    if (c == '\n') {
      // A line feed alone does not end a field: it, the line feeds after it and one CR go.
      while ((c = Next(state, channel)) == '\n') Skip(state, channel);
      if (c == kByteReadFailed) return Collected::Failed;
      if (c == '\r') Skip(state, channel);
      continue;
    }
    if (c != '\0') out += char(c);
  }
}

// A number field also ends at a blank, takes quotation marks as plain characters and keeps line
// feeds, which the number rule passes over.
Collected CollectNumber(GameState& state, int channel, std::string& out) {
  if (Collected leading = SkipLeadingBlanks(state, channel); leading != Collected::Field) {
    return leading;
  }
  for (;;) {
    const int c = Next(state, channel);
    if (c == kByteReadFailed) return Collected::Failed;
    if (c == kNoByte) return Collected::Field;
    Skip(state, channel);
    if (c == ',') return Collected::Field;
    if (c == '\r') return AfterCarriageReturn(state, channel);
    if (c == ' ') return AfterFieldEnd(state, channel);
    if (c != '\0') out += char(c);
  }
}

// The checks every read makes first; false when a failure has been raised.
bool CanRead(GameState& state, int channel) {
  if (channel < 1 || channel > kChannelCount ||
      state.channels.channels[size_t(channel)].mode == ChannelMode::Closed) {
    RaiseFailure(state, kBadFileNameOrNumber);
    return false;
  }
  if (state.channels.channels[size_t(channel)].mode != ChannelMode::Read) {
    RaiseFailure(state, kInputPastEndOfFile);
    return false;
  }
  return true;
}

// Collects one field; false when the read failed (the failure raised, the channel at its end
// when no field began).
template <typename Collect>
bool CollectWith(GameState& state, int channel, std::string& collected, Collect collect) {
  switch (collect(state, channel, collected)) {
    case Collected::Field:
      return true;
    case Collected::NoField:
      RaiseFailure(state, kInputPastEndOfFile);
      return false;
    case Collected::Failed:
      return false;
  }
  return false;
}

}  // namespace

namespace {

// The trimmed value as a view into the collected text, and the character after it.
std::string_view TrimmedValue(std::string_view collected, int& following) noexcept {
  following = -1;
  size_t start = 0;
  while (start < collected.size() && IsLeadingBlank(collected[start])) ++start;
  if (start < collected.size() && collected[start] == '"') {
    const size_t close = collected.find('"', start + 1);
    if (close != std::string_view::npos) {
      size_t after = close + 1;
      while (after < collected.size() && IsLeadingBlank(collected[after])) ++after;
      if (after < collected.size()) following = static_cast<unsigned char>(collected[after]);
    }
    return collected.substr(start + 1, close - (start + 1));
  }
  const size_t comma = collected.find(',', start);
  std::string_view value = collected.substr(start, comma - start);
  // Only blanks go at the end: a trailing TAB stays part of the value.
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (comma != std::string_view::npos) following = ',';
  return value;
}

}  // namespace

TrimmedField TrimField(std::string_view collected) {
  TrimmedField result;
  result.value = std::string(TrimmedValue(collected, result.following));
  return result;
}

// From this size on a collected field is handed over instead of copied.
constexpr size_t kMovedFieldSize = 64 * 1024;

bool CanReadField(GameState& state, int channel) {
  return CanRead(state, channel);
}

void CollectField(GameState& state, int channel, std::string& target, uint64_t* fieldStart) {
  FileChannel& open = state.channels.channels[size_t(channel)];
  // Only a tool asks where the field starts: the blanks go first, so the position is its start.
  if (fieldStart != nullptr && SkipLeadingBlanks(state, channel) == Collected::Field) {
    *fieldStart = open.position;
  }
  std::string& collected = state.channels.collectedField;
  collected.clear();
  if (!CollectWith(state, channel, collected, CollectText)) return;
  int following = -1;
  const std::string_view value = TrimmedValue(collected, following);
  if (value.size() < kMovedFieldSize) {
    target.assign(value);
    return;
  }
  // A long field is trimmed where it was collected and handed over, not copied: its memory is
  // held once.
  const size_t start = size_t(value.data() - collected.data()), size = value.size();
  collected.resize(start + size);
  collected.erase(0, start);
  target.swap(collected);
  collected = std::string();
}

void ReadIntegerField(GameState& state, int channel, int16_t& target) {
  if (!CanRead(state, channel)) return;
  std::string collected;
  if (!CollectWith(state, channel, collected, CollectNumber)) return;
  double number = 0;
  if (!StepSucceeded(state, [&] { TextToNumber(state, collected, number); })) return;
  RoundToInteger(state, number, target);
}

bool SkipField(GameState& state, int channel) {
  std::string skipped;
  return StepSucceeded(state, [&] { ReadField(state, channel, skipped); });
}

// The comment-skipping read through ReadField.
bool CollectNextField(GameState& state, int channel, std::string& field) {
  for (;;) {
    field.clear();
    // When the data has ended the reader trap has handled it (channel 1 is back at its top) and
    // the field stays empty; the caller learns from the result that it must stop searching.
    if (!StepSucceeded(state, [&] { ReadField(state, channel, field); })) {
      Trace(state, field);
      return false;
    }
    if (!field.empty() && field[0] == '#') continue;  // a comment field
    if constexpr (kTraceEnabled) Trace(state, field);
    return true;
  }
}

}  // namespace lorvex
