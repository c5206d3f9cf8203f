// The field reader's fast paths: fields taken where they stand in a channel's read-ahead, the
// ends of fields found many bytes at a time (SSE2 where the machine has it, eight bytes a word
// elsewhere), and the search for a field compared where the fields stand. The collecting path
// in field_reader.cpp is the reference: every answer here is the one it would give.
#include "files/field_reader_in_place.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "host/processor.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex {

namespace {

// The end-of-data mark. The search for a field reads on over bytes the channel has not yet looked
// at for it, and ends its plain stretch at one.
constexpr char kEndOfDataMark = 0x1A;

// The marks of one whole read-ahead, with a word of none after the data.
constexpr size_t kMarkWords = kLongestRead / 64 + 2;

// The high bit of every zero byte of the word is set (and of bytes after one, which is why only
// the lowest mark counts).
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t ZeroByteMarks(uint64_t word) {
  return (word - kOnes) & ~word & 0x8080808080808080ull;
}

// The length of the leading run of bytes that are none of Special. The run is looked at eight
// bytes at a time: a word holds a byte b when its XOR with b repeated has a zero byte.
template <unsigned char... Special>
[[gnu::always_inline]] inline size_t PlainRunLength(std::string_view run) {
  size_t plain = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the run has them.
  for (; plain + 16 <= run.size(); plain += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + plain));
    const __m128i hits = (_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(Special))) | ...);
    if (const int found = _mm_movemask_epi8(hits); found != 0) {
      return plain + size_t(std::countr_zero(unsigned(found)));
    }
  }
#endif
  for (; plain + 8 <= run.size(); plain += 8) {
    uint64_t word;
    std::memcpy(&word, run.data() + plain, 8);
    const uint64_t found = (ZeroByteMarks(word ^ (kOnes * Special)) | ...);
    if (found != 0) {
      // The lowest marked byte is the first special one: a false mark can only follow a true one.
      return plain + size_t(__builtin_ctzll(found)) / 8;
    }
  }
  while (plain < run.size() && ((static_cast<unsigned char>(run[plain]) != Special) && ...)) {
    ++plain;
  }
  return plain;
}

// The text becomes the value [from, from + size) of the run, which lies outside it. Values
// differ in length from field to field, and a copy sized to each one takes the size's branches
// in the copy a different way each time; so a value that fits is copied as a whole window of
// the run, the same size every time, and the text then cut to the value (a cut only moves its
// end). An append to the emptied text copies without a general replace's checks for overlap and
// reuses the text's storage as assign does.
constexpr size_t kCopyWindow = 64;
[[gnu::always_inline]] inline void SetText(std::string& text, std::string_view run, size_t from,
                                           size_t size) {
  text.clear();
  if (size <= kCopyWindow && from + kCopyWindow <= run.size()) {
    text.append(run.data() + from, kCopyWindow);
    text.resize(size);
  } else {
    text.append(run.data() + from, size);
  }
}

// A field that can be taken where it stands in the read-ahead: unquoted, its value not
// beginning with a quotation mark, holding no LF and no NUL, and ended by a comma or by a CR
// within the read-ahead (with the LF after the CR, when there is one). Its value is
// [valueStart, valueEnd) and the field's bytes end at `end`. Every other field goes to the
// collecting path, which reads it by the full rules.
struct InPlaceField {
  size_t start;  // after the leading blanks
  size_t valueStart;
  size_t valueEnd;
  size_t end;
};

// Where the value of a field whose mark stands at `stop` ends: at the CR of a CR LF marked at its
// LF (the read-ahead's marks), else at the mark; false for an LF alone. The field's blanks end at
// `start`, so no byte before `start` is taken for the CR.
[[gnu::always_inline]] inline bool ValueEndAtMark(std::string_view run, size_t start, size_t stop,
                                                  size_t& valueEnd) {
  valueEnd = stop;
  if (run[stop] != '\n') return true;
  if (stop == start || run[stop - 1] != '\r') return false;
  valueEnd = stop - 1;
  return true;
}

// The unquoted field whose blanks end at `start`, whose value begins at `value` and whose first
// comma, CR, LF or NUL stands at `stop` (or, by the read-ahead's marks, whose CR LF has its LF at
// `stop`): its end and trimmed value; false for an LF alone or a NUL, or a CR at the end of the
// run, which the collecting path must read.
[[gnu::always_inline]] inline bool UnquotedFieldEndingAt(std::string_view run, size_t start,
                                                         size_t value, size_t stop,
                                                         InPlaceField& field) {
  size_t end = stop + 1;
  size_t valueEnd = stop;
  if (run[stop] == '\r') {
    if (end >= run.size()) return false;  // an LF may follow in the next read
    if (run[end] == '\n') ++end;
  } else if (run[stop] == '\0' || !ValueEndAtMark(run, start, stop, valueEnd)) {
    return false;  // a NUL, or an LF alone
  }
  while (valueEnd > value && run[valueEnd - 1] == ' ') --valueEnd;
  field = InPlaceField{start, value, valueEnd, end};
  return true;
}

// The field that begins at `start` and whose first comma, CR, LF or NUL stands at `stop`, which
// lies inside the run; false when the collecting path must read it.
[[gnu::always_inline]] inline bool InPlaceFieldEndingAt(std::string_view run, size_t start,
                                                        size_t stop, InPlaceField& field) {
  // Leading blanks are skipped and TABs trimmed; a quotation mark after them makes the field,
  // or its value, quoted.
  while (start < stop && run[start] == ' ') ++start;
  size_t value = start;
  while (value < stop && (run[value] == ' ' || run[value] == '\t')) ++value;
  if (value < stop && run[value] == '"') return false;
  return UnquotedFieldEndingAt(run, start, value, stop, field);
}

// One bit for each of the 64 bytes from `at` (bit i for byte i): set for each byte that is one
// of Special.
constexpr size_t kMarkWindow = 64;
template <unsigned char... Special>
[[gnu::always_inline]] inline uint64_t ByteMarks(const char* at) {
#if defined(__SSE2__)
  uint64_t marks = 0;
  for (size_t part = 0; part < kMarkWindow / 16; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    const __m128i hits = (_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(Special))) | ...);
    marks |= uint64_t(uint32_t(_mm_movemask_epi8(hits))) << (16 * part);
  }
  return marks;
#else
  // Eight bytes at a time: the high bit of each zero byte of a word, exactly, gathered into
  // one bit a byte by a multiplication.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  auto zeroBytes = [](uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); };
  uint64_t marks = 0;
  for (size_t part = 0; part < kMarkWindow / 8; ++part) {
    uint64_t word;
    std::memcpy(&word, at + 8 * part, 8);
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    const uint64_t hits = (zeroBytes(word ^ (kOnes * Special)) | ...);
    marks |= (((hits >> 7) * 0x0102040810204080ull) >> 56) << (8 * part);
  }
  return marks;
#endif
}

// The bytes that end an unquoted field, or where the collecting path must look at them, every CR
// among them: the search's marks.
uint64_t FieldStopMarks(const char* at) {
  return ByteMarks<',', '\r', '\n', '\0'>(at);
}

// The read-ahead's marks of where fields end: a comma, an LF, a NUL, and a CR that no LF follows.
// A CR LF is marked at its LF only, so that the end of a field marked there is always the byte
// after its mark, known without a look at the bytes; the field's value ends at the CR.
// `lineFeedAfter`: whether the byte after the 64 is an LF.
uint64_t FieldEndMarks(const char* at, bool lineFeedAfter) {
  const uint64_t lineFeeds = ByteMarks<'\n'>(at);
  const uint64_t beforeLineFeeds = (lineFeeds >> 1) | (uint64_t(lineFeedAfter) << 63);
  return ByteMarks<',', '\n', '\0'>(at) | (ByteMarks<'\r'>(at) & ~beforeLineFeeds);
}

// Whether the byte after word `w` of the `length` bytes is an LF.
bool LineFeedAfterWord(const char* bytes, size_t length, size_t w) {
  const size_t after = (w + 1) * kMarkWindow;
  return after < length && bytes[after] == '\n';
}

// Marks the field ends of the whole words [from, until) of the `length` bytes into `bits`.
using MarkWords = void (*)(const char* bytes, size_t length, size_t from, size_t until,
                           uint64_t* bits);
void MarkWordsPortably(const char* bytes, size_t length, size_t from, size_t until,
                       uint64_t* bits) {
  for (size_t w = from; w < until; ++w) {
    bits[w] = FieldEndMarks(bytes + w * kMarkWindow, LineFeedAfterWord(bytes, length, w));
  }
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// A word of marks from one 64-byte load where the processor has 64-byte vectors.
[[gnu::target("avx512f,avx512bw")]] void MarkWordsAvx512(const char* bytes, size_t length,
                                                         size_t from, size_t until,
                                                         uint64_t* bits) {
  const __m512i comma = _mm512_set1_epi8(','), cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n'), zero = _mm512_setzero_si512();
  for (size_t w = from; w < until; ++w) {
    const __m512i word = _mm512_loadu_si512(bytes + w * kMarkWindow);
    const uint64_t lineFeeds = _mm512_cmpeq_epi8_mask(word, lf);
    const uint64_t beforeLineFeeds =
        (lineFeeds >> 1) | (uint64_t(LineFeedAfterWord(bytes, length, w)) << 63);
    bits[w] = _mm512_cmpeq_epi8_mask(word, comma) | lineFeeds | _mm512_cmpeq_epi8_mask(word, zero) |
              (_mm512_cmpeq_epi8_mask(word, cr) & ~beforeLineFeeds);
  }
}
#endif

// The marking by the widest vectors it may use: 64-byte ones where the processor runs them.
MarkWords MarkWordsUpTo(size_t widestVector) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  static const bool wide =
      ProcessorRuns(ProcessorFeature::Avx512F) && ProcessorRuns(ProcessorFeature::Avx512BW);
  if (wide && widestVector >= 64) return MarkWordsAvx512;
#else
  (void)widestVector;
#endif
  return MarkWordsPortably;
}

// A quoted field whose closing quotation mark, and what decides the field's end after it, stand
// in the run: blanks after the mark go, and a comma or a CR (with its LF) closes the field, while
// any other byte is left to begin the next one. One that holds a NUL goes to the collecting path.
[[gnu::noinline]] bool QuotedFieldInPlace(std::string_view run, size_t start, InPlaceField& field) {
  const size_t close = start + 1 + PlainRunLength<'"', '\0'>(run.substr(start + 1));
  if (close >= run.size() || run[close] != '"') return false;
  size_t after = close + 1;
  while (after < run.size() && run[after] == ' ') ++after;
  if (after >= run.size()) return false;
  size_t end = after;
  if (run[after] == ',') {
    end = after + 1;
  } else if (run[after] == '\r') {
    if (after + 1 >= run.size()) return false;  // an LF may follow in the next read
    end = after + 1 + (run[after + 1] == '\n' ? 1 : 0);
  }
  field = InPlaceField{start, start + 1, close, end};
  return true;
}

// The field at the start of the run, its end looked for byte run by byte run.
[[gnu::noinline]] bool ScanForInPlaceField(std::string_view run, InPlaceField& field) {
  size_t start = 0;
  while (start < run.size() && run[start] == ' ') ++start;
  if (start < run.size() && run[start] == '"') return QuotedFieldInPlace(run, start, field);
  const size_t stop = PlainRunLength<',', '\r', '\n', '\0'>(run);
  return stop < run.size() && InPlaceFieldEndingAt(run, start, stop, field);
}

// Whether the stop marks of `word` and the word after it are made.
[[gnu::always_inline]] inline bool StopMarksMade(const StopMarks& marks, const FileChannel& open,
                                                 size_t word) {
  return marks.fill == open.readAheadFill && word >= marks.first && word + 2 <= marks.end;
}

// Makes the stop marks of the read-ahead from `word` on, a stretch at a time (on from those made
// when they reach it): at least `word` and the word after it; the marks after the data are none.
[[gnu::noinline]] void MakeStopMarks(const FileChannel& open, StopMarks& marks, size_t word,
                                     size_t widestVector) {
  constexpr size_t kStretchWords = 16;
  if (!marks.bits) marks.bits.reset(new uint64_t[kMarkWords]);
  if (marks.fill != open.readAheadFill || word < marks.first || word > marks.end) {
    marks.fill = open.readAheadFill;
    marks.first = marks.end = word;
  }
  const char* bytes = open.readAhead.get();
  const size_t length = open.readAheadLength;
  const size_t wholeWords = length / kMarkWindow;
  const size_t until = std::min(word + kStretchWords, wholeWords);
  if (marks.end < until) {
    MarkWordsUpTo(widestVector)(bytes, length, marks.end, until, marks.bits.get());
  }
  marks.end = std::max(marks.end, until);
  if (until < wholeWords) return;
  // The last bytes, less than a word, are marked from a copy, and none after them.
  char last[kMarkWindow] = {};
  const size_t rest = length - wholeWords * kMarkWindow;
  std::memcpy(last, bytes + wholeWords * kMarkWindow, rest);
  marks.bits[wholeWords] = FieldEndMarks(last, false) & ((uint64_t(1) << rest) - 1);
  marks.bits[wholeWords + 1] = 0;
  marks.end = StopMarks::kToTheEnd;
}

// The marks from `offset` on, at least as far as the end of the word that holds it (57 marks or
// more), where that word and the next are made. On a little-endian machine a word of marks is its
// bytes in order, so the marks are read with one load from the byte that holds the offset's.
[[gnu::always_inline]] inline uint64_t MarksFrom(const StopMarks& marks, size_t offset) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t ahead;
    std::memcpy(&ahead, reinterpret_cast<const char*>(marks.bits.get()) + offset / 8, 8);
    return ahead >> (offset % 8);
  } else {
    const uint64_t* words = marks.bits.get() + offset / kMarkWindow;
    const size_t bit = offset % kMarkWindow;
    return (words[0] >> bit) | ((words[1] << 1) << (kMarkWindow - 1 - bit));
  }
}

// The distance from `offset` to the first stop mark in the words after the one that holds it;
// past the data when there is none.
[[gnu::noinline]] size_t StopOfLongField(const FileChannel& open, StopMarks& marks, size_t offset,
                                         size_t widestVector) {
  for (size_t word = offset / kMarkWindow + 1; word * kMarkWindow < open.readAheadLength; ++word) {
    if (!StopMarksMade(marks, open, word)) MakeStopMarks(open, marks, word, widestVector);
    if (const uint64_t stops = marks.bits[word]; stops != 0) {
      return word * kMarkWindow + size_t(std::countr_zero(stops)) - offset;
    }
  }
  return open.readAheadLength - offset;
}

// The field at the channel's position, which `run` (not empty) begins with; false when the
// collecting path must read it. The field's stop is taken from the stop marks of the read-ahead.
[[gnu::always_inline]] inline bool FindInPlaceField(const FileChannel& open, StopMarks& marks,
                                                    size_t widestVector, std::string_view run,
                                                    InPlaceField& field) {
  const size_t offset = size_t(open.position - open.bufferStart);
  const size_t word = offset / kMarkWindow;
  if (!StopMarksMade(marks, open, word)) MakeStopMarks(open, marks, word, widestVector);
  const uint64_t ahead = MarksFrom(marks, offset);
  const size_t stop = ahead != 0 ? size_t(std::countr_zero(ahead))
                                 : StopOfLongField(open, marks, offset, widestVector);
  if (stop >= run.size()) return ScanForInPlaceField(run, field);
  // Blanks and TABs are not stops: the loops end at the stop at the latest.
  size_t start = 0;
  while (run[start] == ' ') ++start;
  if (run[start] == '"') return QuotedFieldInPlace(run, start, field);
  size_t value = start;
  while (run[value] == ' ' || run[value] == '\t') ++value;
  if (run[value] == '"') return false;  // a value in quotation marks after TABs
  return UnquotedFieldEndingAt(run, start, value, stop, field);
}

// The field at the position, as the collecting path gives it; false, with nothing consumed,
// when that path must read it.
[[gnu::always_inline]] inline bool ReadFieldInPlace(FileChannel& open, StopMarks& marks,
                                                    size_t widestVector, std::string& target,
                                                    uint64_t* fieldStart) {
  const std::string_view run = ReadAheadFromPosition(open);
  InPlaceField field;
  if (run.empty() || !FindInPlaceField(open, marks, widestVector, run, field)) return false;
  SetText(target, run, field.valueStart, field.valueEnd - field.valueStart);
  if (fieldStart != nullptr) *fieldStart = open.position + field.start;
  open.position += field.end;
  return true;
}

// The comment-skipping read: comments are passed over where they stand. The field delivered is
// `taken` of `run`, where it stands. False when the next field that is not one must go the
// collecting way (the comments before it are consumed).
[[gnu::always_inline]] inline bool TakeNextFieldInPlace(FileChannel& open, StopMarks& marks,
                                                        size_t widestVector, std::string_view& run,
                                                        InPlaceField& taken) {
  for (;;) {
    // A position before the read-ahead gives an offset past it.
    const uint64_t offset = open.position - open.bufferStart;
    if (open.atEnd || offset >= open.readAheadLength) return false;
    run = std::string_view(open.readAhead.get() + offset, open.readAheadLength - size_t(offset));
    if (!FindInPlaceField(open, marks, widestVector, run, taken)) return false;
    open.position += taken.end;
    if (taken.valueEnd == taken.valueStart || run[taken.valueStart] != '#') return true;
  }
}

// What a glance at the next field found: a field taken, a quoted field at the position, or
// something the full way must read.
enum class Glance { Taken, Quoted, Declined };

// The next field where nothing about it needs more than a glance, which is most fields: the trap
// the reader's already, the stop marks made, the field's stop in the read-ahead and a comma, a
// CR or the LF of a CR LF, at most one blank before the value, whose first byte is no blank or TAB,
// and no blank at its end. Comment fields of that kind are passed over. A taken field is [start,
// stop) of `run`, the position moved past it. A quoted field is taken too where its closing mark
// is near and a comma or a CR LF follows it; any other quotation mark after the blank leaves the
// field where it is (Quoted); anything else leaves it for the full way (Declined), whose answer
// for the fields taken this is. Kept free of calls, so that it needs no frame of its own.
[[gnu::always_inline]] inline Glance TakeNextFieldAtAGlance(GameState& state, int channel,
                                                            std::string_view& run, size_t& start,
                                                            size_t& stop) {
  if constexpr (kTraceEnabled) return Glance::Declined;  // the full way traces every field
  if (state.trap.armed != Trap::Reader || !state.channels.inPlaceReads ||
      unsigned(channel - 1) >= unsigned(kChannelCount)) {
    return Glance::Declined;
  }
  FileChannel* const read = state.channels.channels.IfMade(size_t(channel));
  if (read == nullptr || read->mode != ChannelMode::Read || read->atEnd) return Glance::Declined;
  FileChannel& open = *read;
  const StopMarks& marks = state.channels.stopMarks;
  for (;;) {
    // A position before the read-ahead gives an offset past it.
    const uint64_t offset = open.position - open.bufferStart;
    if (offset >= open.readAheadLength) return Glance::Declined;
    const size_t word = size_t(offset) / kMarkWindow;
    if (!StopMarksMade(marks, open, word)) return Glance::Declined;
    // The stop is in the marks from the offset on (as far as the end of its word at least), or
    // else in the next word, whose marks are made too; a longer field takes the full way.
    const uint64_t ahead = MarksFrom(marks, size_t(offset));
    const uint64_t next = marks.bits[word + 1];
    if ((ahead | next) == 0) return Glance::Declined;
    stop = ahead != 0 ? size_t(std::countr_zero(ahead))
                      : (word + 1) * kMarkWindow + size_t(std::countr_zero(next)) - size_t(offset);
    run = std::string_view(open.readAhead.get() + offset, open.readAheadLength - size_t(offset));
    if (stop + 1 >= run.size()) return Glance::Declined;
    start = size_t(run[0] == ' ');
    const char first = run[start];
    if (first == '"') {
      // The common quoted field: its closing mark within the 64 bytes after the opening one, a
      // comma or a CR LF straight after it. Any other is left where it is, for the full rule of
      // QuotedFieldInPlace, whose loop over blanks here made every read a tenth slower.
      const size_t value = start + 1;
      if (value + kMarkWindow + 2 > run.size()) return Glance::Quoted;
      const uint64_t closes = ByteMarks<'"', '\0'>(run.data() + value);
      if (closes == 0) return Glance::Quoted;
      const size_t close = value + size_t(std::countr_zero(closes));
      if (run[close] != '"') return Glance::Quoted;  // a NUL
      size_t end = close + 2;
      if (run[close + 1] != ',') {
        if (run[close + 1] != '\r' || run[close + 2] != '\n') return Glance::Quoted;
        end = close + 3;
      }
      open.position += end;
      start = value;
      stop = close;
      if (close == value || run[value] != '#') return Glance::Taken;
      continue;  // a quoted comment
    }
    if (first == ' ' || first == '\t') return Glance::Declined;
    // The field ends after its mark whatever the mark is (a CR LF is marked at its LF), so the
    // next position never waits for a look at the bytes; the looks only decide the value.
    size_t valueEnd;
    if (run[stop] == '\0' || !ValueEndAtMark(run, start, stop, valueEnd)) {
      return Glance::Declined;  // a NUL, or an LF alone
    }
    if (valueEnd > start && run[valueEnd - 1] == ' ') return Glance::Declined;
    open.position += stop + 1;
    stop = valueEnd;
    // A value that begins with the comment mark is a comment (an empty value begins with its stop).
    if (first != '#') return Glance::Taken;
  }
}

// The quoted field the glance left at the position of `channel`, taken where it stands; false,
// with nothing consumed, when the full way must read it. A quoted comment is consumed, and gives
// false too: the full way goes on after it.
bool TakeQuotedFieldInPlace(GameState& state, int channel, std::string_view& run, size_t& start,
                            size_t& stop) {
  FileChannel& open = state.channels.channels[size_t(channel)];
  const uint64_t offset = open.position - open.bufferStart;
  run = std::string_view(open.readAhead.get() + offset, open.readAheadLength - size_t(offset));
  InPlaceField quoted;
  if (!QuotedFieldInPlace(run, size_t(run[0] == ' '), quoted)) return false;
  open.position += quoted.end;
  start = quoted.valueStart;
  stop = quoted.valueEnd;
  return stop == start || run[start] != '#';
}

// The fast path's checks: in-place reads on, an open read channel.
[[gnu::always_inline]] inline FileChannel* InPlaceReadChannel(GameState& state, int channel) {
  if (!state.channels.inPlaceReads || channel < 1 || channel > kChannelCount) return nullptr;
  FileChannel& open = state.channels.channels[size_t(channel)];
  return open.mode == ChannelMode::Read ? &open : nullptr;
}

// Whether a search passes over comment fields (the comment-skipping read's) or compares every
// field (the plain field read's).
enum class Comments { Skipped, Compared };
// What a search does after the fields taken in place: it has found `wanted`, or it reads the
// next field the collecting way, testing for the end first where the end-testing search would.
enum class SearchNext { Found, TestForEnd, ReadNext };

enum class ScanStop { Found, HandOver, Exhausted };

bool SameValue(std::string_view value, std::string_view wanted) {
  // The first and last bytes tell most fields apart before the whole is compared.
  return value.size() == wanted.size() &&
         (value.empty() || (value.front() == wanted.front() && value.back() == wanted.back() &&
                            std::memcmp(value.data(), wanted.data(), value.size()) == 0));
}

// Moves `at` over the fields of the run that can be taken in place until one is `wanted`
// (Found), one must go to the collecting path (HandOver), or the run is used up (Exhausted).
// The ends of fields are found 64 bytes at a time; near the end of the run one field at a time.
// `nextIsRead` tells whether the last field taken was a comment.
ScanStop ScanFieldsInPlace(GameState& state, std::string_view run, std::string_view wanted,
                           Comments comments, size_t& at, bool& nextIsRead) {
  constexpr size_t kWindow = 64;
  // The stops of the window [windowStart, windowStart + 64) not yet passed; no window at all
  // once fewer than 64 bytes are left.
  size_t windowStart = at;
  bool inWindows = windowStart + kWindow <= run.size();
  uint64_t marks = inWindows ? FieldStopMarks(run.data() + windowStart) : 0;
  while (at < run.size()) {
    size_t stop = run.size();
    if (inWindows) {
      uint64_t ahead = at - windowStart < kWindow ? marks & (~0ull << (at - windowStart)) : 0;
      while (ahead == 0 && inWindows) {
        windowStart = std::max(at, windowStart + kWindow);
        inWindows = windowStart + kWindow <= run.size();
        if (inWindows) ahead = marks = FieldStopMarks(run.data() + windowStart);
      }
      if (ahead != 0) stop = windowStart + size_t(std::countr_zero(ahead));
    }
    if (!inWindows) stop = at + PlainRunLength<',', '\r', '\n', '\0'>(run.substr(at));
    InPlaceField field;
    if (stop >= run.size() || !InPlaceFieldEndingAt(run, at, stop, field)) {
      return ScanStop::HandOver;
    }
    at = field.end;
    const std::string_view value(run.data() + field.valueStart, field.valueEnd - field.valueStart);
    nextIsRead = comments == Comments::Skipped && !value.empty() && value[0] == '#';
    if (nextIsRead) continue;  // a comment field
    if constexpr (kTraceEnabled) {
      if (comments == Comments::Skipped) Trace(state, value);
    }
    if (SameValue(value, wanted)) return ScanStop::Found;
  }
  return ScanStop::Exhausted;
}

bool IsFieldStop(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// Where the field that holds position `before` begins, in a plain stretch that begins at `at`.
size_t FieldStartBefore(std::string_view run, size_t at, size_t before) {
  while (before > at && !IsFieldStop(run[before - 1])) --before;
  return before;
}

// Whether `wanted` can be looked for as bytes in a plain stretch: a value that could stand in
// one, not a comment, with nothing the trimming would take from it.
bool SearchableAsBytes(std::string_view wanted, Comments comments) {
  if (wanted.empty() || wanted.front() == ' ' || wanted.front() == '\t' ||
      (comments == Comments::Skipped && wanted.front() == '#') || wanted.back() == ' ') {
    return false;
  }
  return wanted.find_first_of(std::string_view(",\r\n\0\"\x1A", 6)) == std::string_view::npos;
}

// Whether the byte at `i` ends the plain stretch that begins at `at`: a quotation mark, a NUL, an
// end-of-data mark or an LF that does not directly follow a CR. Within a plain stretch every
// field can be taken in place: every CR ends a field (taking the LF after it) and so does every
// comma.
bool EndsPlainStretch(const char* bytes, size_t at, size_t i) {
  const char c = bytes[i];
  return c == '"' || c == '\0' || c == kEndOfDataMark ||
         (c == '\n' && (i == at || bytes[i - 1] != '\r'));
}

// Whether the occurrence of `wanted` at `found` is a whole field's trimmed value, in a plain
// stretch from `at`: only blanks and TABs between it and the stop before it, only blanks between
// it and a comma or CR after it. Gives that stop.
bool IsWholeField(std::string_view run, size_t at, size_t found, size_t length, size_t& start,
                  size_t& stop) {
  const char* bytes = run.data();
  start = found;
  while (start > at && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t')) --start;
  if (start > at && !IsFieldStop(bytes[start - 1])) return false;
  stop = found + length;
  while (stop < run.size() && bytes[stop] == ' ') ++stop;
  return stop < run.size() && (bytes[stop] == ',' || bytes[stop] == '\r');
}

#if defined(__SSE2__)
// The search's 64-byte blocks of a plain stretch. A block's marks: the bytes that end the
// stretch (a quotation mark, a NUL, an LF whose byte before is no CR) and the places where the
// needle may begin (its first, middle and last bytes where they belong).
constexpr size_t kBlock = 64;
struct Needle {
  char first;
  char inMiddle;
  char last;
  size_t middle;
  size_t length;
};
struct BlockMarks {
  uint64_t hazards;
  uint64_t candidates;
};
// Scans the blocks from `i` (after the stretch's first byte, so the byte before each is in it)
// while a whole block and the needle's length after it lie within `size`: gives the first block
// with a mark, and its marks, or where the whole blocks end, with no marks.
using BlockScan = size_t (*)(const char* bytes, size_t i, size_t size, const Needle& needle,
                             BlockMarks& marks);

size_t ScanBlocksSse2(const char* bytes, size_t i, size_t size, const Needle& needle,
                      BlockMarks& marks) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i endMark = _mm_set1_epi8(kEndOfDataMark);
  const __m128i first = _mm_set1_epi8(needle.first);
  const __m128i inMiddle = _mm_set1_epi8(needle.inMiddle);
  const __m128i last = _mm_set1_epi8(needle.last);
  auto load = [bytes](size_t from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
  };
  for (; i + kBlock + needle.length - 1 <= size; i += kBlock) {
    __m128i hazards[4], candidates[4];
    __m128i any = _mm_setzero_si128();
    for (size_t part = 0; part < 4; ++part) {
      const size_t from = i + 16 * part;
      const __m128i block = load(from);
      const __m128i loneLineFeeds = _mm_andnot_si128(_mm_cmpeq_epi8(load(from - 1), carriageReturn),
                                                     _mm_cmpeq_epi8(block, lineFeed));
      hazards[part] = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, nul)),
                       _mm_cmpeq_epi8(block, endMark)),
          loneLineFeeds);
      candidates[part] =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(block, first),
                                      _mm_cmpeq_epi8(load(from + needle.middle), inMiddle)),
                        _mm_cmpeq_epi8(load(from + needle.length - 1), last));
      any = _mm_or_si128(any, _mm_or_si128(hazards[part], candidates[part]));
    }
    if (_mm_movemask_epi8(any) == 0) continue;
    marks = {0, 0};
    for (size_t part = 0; part < 4; ++part) {
      marks.hazards |= uint64_t(uint32_t(_mm_movemask_epi8(hazards[part]))) << (16 * part);
      marks.candidates |= uint64_t(uint32_t(_mm_movemask_epi8(candidates[part]))) << (16 * part);
    }
    return i;
  }
  marks = {0, 0};
  return i;
}

#if defined(__x86_64__) || defined(__i386__)
// The same 32 bytes a step, on a processor that has AVX2.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadAvx2(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] size_t ScanBlocksAvx2(const char* bytes, size_t i, size_t size,
                                              const Needle& needle, BlockMarks& marks) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i carriageReturn = _mm256_set1_epi8('\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  const __m256i endMark = _mm256_set1_epi8(kEndOfDataMark);
  const __m256i first = _mm256_set1_epi8(needle.first);
  const __m256i inMiddle = _mm256_set1_epi8(needle.inMiddle);
  const __m256i last = _mm256_set1_epi8(needle.last);
  for (; i + kBlock + needle.length - 1 <= size; i += kBlock) {
    __m256i hazards[2], candidates[2];
    for (size_t part = 0; part < 2; ++part) {
      const size_t from = i + 32 * part;
      const __m256i block = LoadAvx2(bytes + from);
      const __m256i loneLineFeeds =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(LoadAvx2(bytes + from - 1), carriageReturn),
                              _mm256_cmpeq_epi8(block, lineFeed));
      hazards[part] = _mm256_or_si256(
          _mm256_or_si256(
              _mm256_or_si256(_mm256_cmpeq_epi8(block, quote), _mm256_cmpeq_epi8(block, nul)),
              _mm256_cmpeq_epi8(block, endMark)),
          loneLineFeeds);
      candidates[part] = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(block, first),
                           _mm256_cmpeq_epi8(LoadAvx2(bytes + from + needle.middle), inMiddle)),
          _mm256_cmpeq_epi8(LoadAvx2(bytes + from + needle.length - 1), last));
    }
    const __m256i any = _mm256_or_si256(_mm256_or_si256(hazards[0], candidates[0]),
                                        _mm256_or_si256(hazards[1], candidates[1]));
    if (_mm256_testz_si256(any, any)) continue;
    marks.hazards = uint64_t(uint32_t(_mm256_movemask_epi8(hazards[0]))) |
                    uint64_t(uint32_t(_mm256_movemask_epi8(hazards[1]))) << 32;
    marks.candidates = uint64_t(uint32_t(_mm256_movemask_epi8(candidates[0]))) |
                       uint64_t(uint32_t(_mm256_movemask_epi8(candidates[1]))) << 32;
    return i;
  }
  marks = {0, 0};
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i LoadAvx512(const char* at) {
  return _mm512_loadu_si512(at);
}

// The same 64 bytes in one step, on a processor that has AVX-512BW. Each test leaves a zero
// byte where it holds, built of plain vector operations (XOR, minimum, a saturating
// subtraction, three-way logic) rather than compares, which go fewer to a cycle; one test for
// zero bytes at the end tells whether the block has a mark.
[[gnu::target("avx512f,avx512bw")]] size_t ScanBlocksAvx512(const char* bytes, size_t i,
                                                            size_t size, const Needle& needle,
                                                            BlockMarks& marks) {
  // The three-way logic's tables: (a ^ b) | c and a | (b ^ c).
  constexpr int kXorThenOr = 0xBE;
  constexpr int kOrXor = 0xF6;
  const __m512i quote = _mm512_set1_epi8('"');
  const __m512i carriageReturn = _mm512_set1_epi8('\r');
  const __m512i lineFeed = _mm512_set1_epi8('\n');
  const __m512i endMark = _mm512_set1_epi8(kEndOfDataMark);
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i first = _mm512_set1_epi8(needle.first);
  const __m512i inMiddle = _mm512_set1_epi8(needle.inMiddle);
  const __m512i last = _mm512_set1_epi8(needle.last);
  for (; i + kBlock + needle.length - 1 <= size; i += kBlock) {
    const __m512i block = LoadAvx512(bytes + i);
    // Zero for a NUL, a quotation mark or an end-of-data mark.
    const __m512i quoteOrNul = _mm512_min_epu8(
        _mm512_min_epu8(block, _mm512_xor_si512(block, quote)), _mm512_xor_si512(block, endMark));
    // One after a CR, zero elsewhere; then zero for an LF with no CR before it.
    const __m512i afterCarriageReturn =
        _mm512_subs_epu8(one, _mm512_xor_si512(LoadAvx512(bytes + i - 1), carriageReturn));
    const __m512i loneLineFeed =
        _mm512_ternarylogic_epi32(block, lineFeed, afterCarriageReturn, kXorThenOr);
    const __m512i hazards = _mm512_min_epu8(quoteOrNul, loneLineFeed);
    // Zero where the needle's first, middle and last bytes all stand.
    __m512i candidates = _mm512_xor_si512(block, first);
    candidates = _mm512_ternarylogic_epi32(candidates, LoadAvx512(bytes + i + needle.middle),
                                           inMiddle, kOrXor);
    candidates = _mm512_ternarylogic_epi32(candidates, LoadAvx512(bytes + i + needle.length - 1),
                                           last, kOrXor);
    const __m512i any = _mm512_min_epu8(hazards, candidates);
    if (_mm512_testn_epi8_mask(any, any) == 0) continue;
    marks.hazards = _mm512_testn_epi8_mask(hazards, hazards);
    marks.candidates = _mm512_testn_epi8_mask(candidates, candidates);
    return i;
  }
  marks = {0, 0};
  return i;
}
#endif

// The block scans by the widest vectors they may use, each the widest the processor runs up to
// that width: chosen once.
struct BlockScans {
  BlockScan upTo32;
  BlockScan upTo64;
};
BlockScans ProcessorBlockScans() {
  BlockScans scans{ScanBlocksSse2, ScanBlocksSse2};
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorRuns(ProcessorFeature::Avx2)) scans.upTo32 = scans.upTo64 = ScanBlocksAvx2;
  if (ProcessorRuns(ProcessorFeature::Avx512F) && ProcessorRuns(ProcessorFeature::Avx512BW)) {
    scans.upTo64 = ScanBlocksAvx512;
  }
#endif
  return scans;
}

BlockScan BlockScanUpTo(size_t widestVector) {
  static const BlockScans scans = ProcessorBlockScans();
  return widestVector >= 64 ? scans.upTo64 : widestVector >= 32 ? scans.upTo32 : ScanBlocksSse2;
}
#endif

// The search over the plain stretch from `at`: `wanted` is looked for as bytes, and an
// occurrence counts when it is a whole field's trimmed value; the fields before it are passed
// over unread. Occurrences and the stretch's end are found 16 bytes at a time in one pass. Gives
// what ScanFieldsInPlace would give for the same run.
ScanStop SearchPlainStretch(std::string_view run, std::string_view wanted, Comments comments,
                            size_t widestVector, size_t& at, bool& nextIsRead) {
  const char* bytes = run.data();
  const size_t length = wanted.size();
  size_t stretchEnd = run.size();
  size_t found = run.size();  // the first occurrence that is a whole field
  size_t start = 0, stop = 0;
  // Checks the occurrence at `i`; true when it is the one.
  auto check = [&](size_t i) {
    if (std::memcmp(bytes + i, wanted.data(), length) != 0) return false;
    if (!IsWholeField(run, at, i, length, start, stop)) return false;
    found = i;
    return true;
  };
  // The first byte alone: no byte before `at` counts as the CR before an LF.
  size_t i = at;
  if (EndsPlainStretch(bytes, at, i)) {
    stretchEnd = i;
  } else if (!(i + length <= run.size() && bytes[i] == wanted.front() && check(i))) {
    ++i;
  }
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i endMark = _mm_set1_epi8(kEndOfDataMark);
  const __m128i first = _mm_set1_epi8(wanted.front());
  const __m128i last = _mm_set1_epi8(wanted.back());
  // A third byte of `wanted` sorts out most of the fields that share its first and last.
  const size_t middle = length / 2;
  auto load = [bytes](size_t from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
  };
  // Sixty-four bytes at a time while they hold no occurrence and nothing that ends the stretch.
  const Needle needle{wanted.front(), wanted[middle], wanted.back(), middle, length};
  const BlockScan scanBlocks = BlockScanUpTo(widestVector);
  for (bool going = found == run.size() && stretchEnd == run.size(); going;) {
    BlockMarks marks;
    i = scanBlocks(bytes, i, run.size(), needle, marks);
    if (marks.hazards == 0 && marks.candidates == 0) break;  // no whole block left
    uint64_t candidateMarks = marks.candidates;
    // Only occurrences before the stretch's end count.
    if (marks.hazards != 0) candidateMarks &= (marks.hazards & (0 - marks.hazards)) - 1;
    for (; candidateMarks != 0; candidateMarks &= candidateMarks - 1) {
      if (check(i + size_t(std::countr_zero(candidateMarks)))) break;
    }
    if (found != run.size()) break;
    if (marks.hazards != 0) {
      stretchEnd = i + size_t(std::countr_zero(marks.hazards));
      break;
    }
    i += kBlock;
  }
  // Then sixteen at a time, with whether the byte before the block is a CR.
  uint32_t crBefore = i > at && bytes[i - 1] == '\r' ? 1 : 0;
  for (bool going = found == run.size() && stretchEnd == run.size();
       going && i + 16 + length - 1 <= run.size(); i += 16) {
    const __m128i block = load(i);
    const __m128i lastBlock = load(i + length - 1);
    const uint32_t cr = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriageReturn)));
    const uint32_t lf = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed)));
    const uint32_t hazards =
        uint32_t(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, nul)),
                         _mm_cmpeq_epi8(block, endMark)))) |
        (lf & ~((cr << 1) | crBefore));
    crBefore = cr >> 15;
    uint32_t candidates = uint32_t(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(lastBlock, last))));
    // Only occurrences before the stretch's end count.
    if (hazards != 0) candidates &= (1u << std::countr_zero(hazards)) - 1;
    for (; candidates != 0; candidates &= candidates - 1) {
      if (check(i + size_t(std::countr_zero(candidates)))) break;
    }
    if (found != run.size()) break;
    if (hazards != 0) {
      stretchEnd = i + size_t(std::countr_zero(hazards));
      break;
    }
  }
#else
  (void)widestVector;
#endif
  if (found == run.size() && stretchEnd == run.size()) {
    for (; i < run.size(); ++i) {
      if (EndsPlainStretch(bytes, at, i)) {
        stretchEnd = i;
        break;
      }
      if (i + length <= run.size() && bytes[i] == wanted.front() && check(i)) break;
    }
  }
  if (found != run.size()) {
    // After a CR at the end of what was read an LF may follow in the next read, and one before
    // an end-of-data mark ends the data: the collecting path reads this field.
    if (bytes[stop] == '\r' && (stop + 1 >= run.size() || bytes[stop + 1] == kEndOfDataMark)) {
      at = start;
      return ScanStop::HandOver;
    }
    at = stop + 1 + (bytes[stop] == '\r' && bytes[stop + 1] == '\n' ? 1 : 0);
    return ScanStop::Found;
  }
  // The data ends at an end-of-data mark: the run is what comes before it.
  if (stretchEnd < run.size() && bytes[stretchEnd] == kEndOfDataMark) {
    run = run.substr(0, stretchEnd);
  }
  // No field of the stretch is wanted: all are passed over up to the one that holds the byte
  // that ends the stretch, or that may go on in the next read.
  size_t handOver = FieldStartBefore(run, at, stretchEnd);
  if (handOver == run.size() && bytes[run.size() - 1] == '\r') {
    handOver = FieldStartBefore(run, at, run.size() - 1);
  }
  if (handOver < run.size()) {
    at = handOver;
    return ScanStop::HandOver;
  }
  // The run ends with a whole field: whether it was a comment decides the search's next step.
  size_t lastEnd = run.size() - 1;
  if (bytes[lastEnd] == '\n') --lastEnd;  // the LF after its CR
  size_t value = FieldStartBefore(run, at, lastEnd);
  while (value < lastEnd && (bytes[value] == ' ' || bytes[value] == '\t')) ++value;
  nextIsRead = comments == Comments::Skipped && value < lastEnd && bytes[value] == '#';
  at = run.size();
  return ScanStop::Exhausted;
}

// Takes the fields of the read-ahead of an open read channel that stand in place, comparing each
// with `wanted` where it stands, as long as no byte needs the collecting path: what the
// search's own reads would do with them, without building one.
SearchNext SearchFieldInPlace(GameState& state, int channel, std::string_view wanted,
                              Comments comments) {
  FileChannel& open = state.channels.channels[size_t(channel)];
  // Whether the next step of the search is a read: after a comment field the comment-skipping
  // read goes on at once; after any other field the end-testing search first tests for the end.
  bool nextIsRead = true;
  for (;;) {
    // With the trace on, every field is visited, so that each is traced.
    const bool traced = kTraceEnabled && comments == Comments::Skipped;
    // The search as bytes looks for the end-of-data mark as it goes, so it reads on over what
    // the channel has read but not yet looked at for it; the bytes it passes become data.
    const bool asBytes = !traced && SearchableAsBytes(wanted, comments);
    const std::string_view run = asBytes ? ReadAheadNotLookedAt(open) : ReadAheadFromPosition(open);
    if (run.empty() || run[0] == kEndOfDataMark) {
      return nextIsRead ? SearchNext::ReadNext : SearchNext::TestForEnd;
    }
    size_t at = 0;
    const ScanStop stop =
        asBytes ? SearchPlainStretch(run, wanted, comments, state.channels.widestSearchVector, at,
                                     nextIsRead)
                : ScanFieldsInPlace(state, run, wanted, comments, at, nextIsRead);
    open.position += at;
    if (asBytes) TakeLookedAtBytes(state, open);
    if (stop == ScanStop::Found) return SearchNext::Found;
    // A field the collecting path must read: with bytes in the read-ahead, a test for the end
    // before it would answer false at once and change nothing.
    if (stop == ScanStop::HandOver) return SearchNext::ReadNext;
  }
}

}  // namespace

void ReadField(GameState& state, int channel, std::string& target, uint64_t* fieldStart) {
  if (!CanReadField(state, channel)) return;
  FileChannel& open = state.channels.channels[size_t(channel)];
  if (state.channels.inPlaceReads &&
      ReadFieldInPlace(open, state.channels.stopMarks, state.channels.widestSearchVector, target,
                       fieldStart)) {
    return;
  }
  CollectField(state, channel, target, fieldStart);
}

namespace {

// A field delivered: copied into a text, or viewed where it stands.
void Deliver(std::string& field, std::string_view run, size_t start, size_t size) {
  SetText(field, run, start, size);
}
void Deliver(std::string_view& field, std::string_view run, size_t start, size_t size) {
  field = std::string_view(run.data() + start, size);
}

// A field the collecting path reads: into the text, or into the table's text for views.
bool CollectNext(GameState& state, int channel, std::string& field) {
  return CollectNextField(state, channel, field);
}
bool CollectNext(GameState& state, int channel, std::string_view& field) {
  std::string& collected = state.channels.viewedField;
  const bool read = CollectNextField(state, channel, collected);
  field = collected;
  return read;
}

// The read the full way, after the glance; apart, so that the glance's callers stay small.
template <typename Field>
[[gnu::noinline]] bool NextFieldFully(GameState& state, int channel, Field& field) {
  // Mostly the trap is the reader's already, from the read before.
  if (state.trap.armed != Trap::Reader) ArmTrap(state, Trap::Reader);
  if (FileChannel* open = InPlaceReadChannel(state, channel)) {
    std::string_view run;
    InPlaceField taken;
    if (TakeNextFieldInPlace(*open, state.channels.stopMarks, state.channels.widestSearchVector,
                             run, taken)) {
      Deliver(field, run, taken.valueStart, taken.valueEnd - taken.valueStart);
      if constexpr (kTraceEnabled) Trace(state, field);
      return true;
    }
  }
  return CollectNext(state, channel, field);
}

// The quoted field the glance left, delivered; the full way when it declines.
template <typename Field>
[[gnu::noinline]] bool NextQuotedField(GameState& state, int channel, Field& field) {
  std::string_view run;
  size_t start, stop;
  if (!TakeQuotedFieldInPlace(state, channel, run, start, stop)) {
    return NextFieldFully(state, channel, field);
  }
  Deliver(field, run, start, stop - start);
  return true;
}

// The comment-skipping read. The glance's cases other than a field taken are handed on with a
// jump, so the read stays without a frame.
template <typename Field>
[[gnu::always_inline]] inline bool NextField(GameState& state, int channel, Field& field) {
  std::string_view run;
  size_t start, stop;
  switch (TakeNextFieldAtAGlance(state, channel, run, start, stop)) {
    case Glance::Taken:
      Deliver(field, run, start, stop - start);
      return true;
    case Glance::Quoted:
      return NextQuotedField(state, channel, field);
    case Glance::Declined:
      break;
  }
  return NextFieldFully(state, channel, field);
}

}  // namespace

bool ReadNextField(GameState& state, int channel, std::string& field) {
  return NextField(state, channel, field);
}

bool ViewNextField(GameState& state, int channel, std::string_view& field) {
  return NextField(state, channel, field);
}

bool ReadOnToField(GameState& state, int channel, std::string_view wanted) {
  std::string field;
  for (;;) {
    if (AtEndOfFile(state, channel)) return false;  // also when the test failed
    if (state.channels.inPlaceReads) {
      // The search's reads would arm the reader trap now.
      ArmTrap(state, Trap::Reader);
      const SearchNext next = SearchFieldInPlace(state, channel, wanted, Comments::Skipped);
      if (next == SearchNext::Found) return true;
      if (next == SearchNext::TestForEnd) continue;
    }
    if (!ReadNextField(state, channel, field)) return false;
    if (field == wanted) return true;
  }
}

// Whether the fast path may look at the channel's read-ahead: an open read channel.
bool IsReadChannel(GameState& state, int channel) {
  return channel >= 1 && channel <= kChannelCount &&
         state.channels.channels[size_t(channel)].mode == ChannelMode::Read;
}

bool ReadNextFieldsUntil(GameState& state, int channel, std::string_view wanted) {
  std::string field;
  for (;;) {
    if (state.channels.inPlaceReads && IsReadChannel(state, channel)) {
      // As the first read would.
      if (state.trap.armed != Trap::Reader) ArmTrap(state, Trap::Reader);
      if (SearchFieldInPlace(state, channel, wanted, Comments::Skipped) == SearchNext::Found) {
        return true;
      }
    }
    if (!ReadNextField(state, channel, field)) return false;
    if (field == wanted) return true;
  }
}

bool ReadFieldsUntil(GameState& state, int channel, std::string_view wanted) {
  std::string field;
  for (;;) {
    if (state.channels.inPlaceReads && IsReadChannel(state, channel) &&
        SearchFieldInPlace(state, channel, wanted, Comments::Compared) == SearchNext::Found) {
      return true;
    }
    if (!StepSucceeded(state, [&] { ReadField(state, channel, field); })) return false;
    if (field == wanted) return true;
  }
}

}  // namespace lorvex
