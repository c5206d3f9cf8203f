// The field reader: the one field syntax of every file the program reads, collected from a
// channel's buffer and then trimmed, and the one text-to-number rule with its 16-bit rounding.
#include "console/field_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "console/file_channel.h"
#include "flow/failure_trap.h"
#include "flow/game_state.h"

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

// The high bit of every zero byte of the word is set (and of bytes after one, which is why only
// the lowest mark counts).
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t ZeroByteMarks(uint64_t word) {
  return (word - kOnes) & ~word & 0x8080808080808080ull;
}

// The length of the leading run of bytes that are none of Special. The run is looked at eight
// bytes at a time: a word holds a byte b when its XOR with b repeated has a zero byte.
template <unsigned char... Special>
size_t PlainRunLength(std::string_view run) {
  size_t plain = 0;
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

// Takes the buffered run of bytes up to the next one that needs a look of its own.
template <unsigned char... Special>
void TakePlainRun(GameState& state, int channel, std::string& out) {
  const std::string_view run = BufferedBytes(state, channel);
  const size_t plain = PlainRunLength<Special...>(run);
  if (plain == 0) return;
  out.append(run.data(), plain);
  SkipBytes(state, channel, plain);
}

// The common field, read straight from the buffer: unquoted, not starting with a TAB or a line
// feed, and ended by a comma or a CR within the buffer. False, with nothing consumed, for every
// other field, which the collecting path then reads by the full rules.
bool ReadCommonField(FileChannel& open, std::string& target, uint64_t* fieldStart) {
  if (PeekBufferedByte(open) == kNotBuffered) return false;
  const uint64_t end = std::min<uint64_t>(open.dataEnd, open.bufferStart + open.buffer.size());
  const std::string_view run =
      std::string_view(open.buffer)
          .substr(size_t(open.position - open.bufferStart), size_t(end - open.position));
  size_t start = 0;
  while (start < run.size() && run[start] == ' ') ++start;
  if (start == run.size()) return false;
  const char first = run[start];
  if (first == '"' || first == '\t' || first == '\n' || first == '\r' || first == ',' ||
      first == '\0') {
    return false;
  }
  const size_t stop = start + PlainRunLength<',', '\r', '\n', '\0'>(run.substr(start));
  if (stop >= run.size()) return false;
  size_t next = stop + 1;
  if (run[stop] == '\r') {
    if (next >= run.size()) return false;
    if (run[next] == '\n') ++next;
  } else if (run[stop] != ',') {
    return false;
  }
  size_t valueEnd = stop;
  while (valueEnd > start && run[valueEnd - 1] == ' ') --valueEnd;
  target.assign(run.data() + start, valueEnd - start);
  if (fieldStart != nullptr) *fieldStart = open.position + start;
  open.position += next;
  return true;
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
  if (!IsChannelOpen(state, channel)) {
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
bool CollectField(GameState& state, int channel, std::string& collected, Collect collect) {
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

bool IsTrimmedLead(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// ---- Numbers ----------------------------------------------------------------------------------

bool IsInsideBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A type suffix directly after a number: "%" wants a whole 16-bit number, "&" a number written
// without a fraction or an exponent; "#" and "!" change nothing.
ParsedNumber WithSuffix(double value, std::string_view text, size_t at, bool fractionOrExponent) {
  ParsedNumber result{value, 0};
  if (at >= text.size()) return result;
  if (text[at] == '%' && !(value == std::floor(value) && value >= -32768.0 && value <= 32767.0)) {
    result.failure = kTypeMismatch;
  } else if (text[at] == '&' && fractionOrExponent) {
    result.failure = kTypeMismatch;
  }
  return result;
}

// Hexadecimal and octal digits, as a value rounded once, correctly.
ParsedNumber ParseRadix(std::string_view text, size_t start, int bitsPerDigit) {
  size_t end = start;
  std::string hex;
  if (bitsPerDigit == 4) {
    while (end < text.size() && HexDigitValue(text[end]) >= 0) ++end;
    hex = text.substr(start, end - start);
  } else {
    // Octal digits regrouped as hexadecimal ones: 3 bits each, then 4 at a time from the right.
    std::string bits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '7') {
      const int digit = text[end++] - '0';
      for (int bit = 2; bit >= 0; --bit) bits += char('0' + ((digit >> bit) & 1));
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    for (size_t i = 0; i < bits.size(); i += 4) {
      const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                         (bits[i + 3] - '0');
      hex += "0123456789abcdef"[nibble];
    }
  }
  if (hex.empty()) return WithSuffix(0, text, end, false);
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) return {0, kOverflow};
  return WithSuffix(value, text, end, false);
}

// Reads decimal digits into `digits`, passing over the blanks that may stand inside a number.
void TakeDigits(std::string_view text, size_t& at, std::string& digits) {
  while (at < text.size()) {
    if (IsDigit(text[at])) {
      digits += text[at];
    } else if (!IsInsideBlank(text[at])) {
      break;
    }
    ++at;
  }
}

void TakeInsideBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && IsInsideBlank(text[at])) ++at;
}

// The power of ten of the leading significant digit; only asked for a value that is beyond the
// double range, to tell an overflow from an underflow.
long long DecimalMagnitude(const std::string& whole, const std::string& fraction,
                           const std::string& exponent, bool negativeExponent) {
  long long power = 0;
  for (char c : exponent) power = std::min<long long>(power * 10 + (c - '0'), 1'000'000'000'000);
  if (negativeExponent) power = -power;
  const size_t firstWhole = whole.find_first_not_of('0');
  if (firstWhole != std::string::npos) return power + (long long)(whole.size() - firstWhole) - 1;
  const size_t firstFraction = fraction.find_first_not_of('0');
  if (firstFraction == std::string::npos) return -1;  // all zeros: nothing to overflow
  return power - (long long)firstFraction - 1;
}

}  // namespace

namespace {

// The trimmed value as a view into the collected text, and the character after it.
std::string_view TrimmedValue(std::string_view collected, int& following) {
  following = -1;
  size_t start = 0;
  while (start < collected.size() && IsTrimmedLead(collected[start])) ++start;
  if (start < collected.size() && collected[start] == '"') {
    const size_t close = collected.find('"', start + 1);
    if (close != std::string_view::npos) {
      size_t after = close + 1;
      while (after < collected.size() && IsTrimmedLead(collected[after])) ++after;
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

void ReadField(GameState& state, int channel, std::string& target, uint64_t* fieldStart) {
  if (!CanRead(state, channel)) return;
  FileChannel& open = state.channels.channels[size_t(channel)];
  if (ReadCommonField(open, target, fieldStart)) return;
  // Only a tool asks where the field starts: the blanks go first, so the position is its start.
  if (fieldStart != nullptr && SkipLeadingBlanks(state, channel) == Collected::Field) {
    *fieldStart = open.position;
  }
  std::string& collected = open.fieldBuffer;
  collected.clear();
  if (!CollectField(state, channel, collected, CollectText)) return;
  int following = -1;
  target.assign(TrimmedValue(collected, following));
}

void ReadIntegerField(GameState& state, int channel, int16_t& target) {
  if (!CanRead(state, channel)) return;
  std::string collected;
  if (!CollectField(state, channel, collected, CollectNumber)) return;
  double number = 0;
  if (!StepSucceeded(state, [&] { TextToNumber(state, collected, number); })) return;
  RoundToInteger(state, number, target);
}

bool ReadNextField(GameState& state, int channel, std::string& field) {
  ArmTrap(state, Trap::Reader);
  for (;;) {
    field.clear();
    // When the data has ended the reader trap has handled it (channel 1 is back at its top) and
    // the field stays empty; the caller learns from the result that it must stop searching.
    if (!StepSucceeded(state, [&] { ReadField(state, channel, field); })) {
      Trace(state, field);
      return false;
    }
    if (!field.empty() && field[0] == '#') continue;  // a comment field
    Trace(state, field);
    return true;
  }
}

ParsedNumber ParseNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsTrimmedLead(text[at])) ++at;

  if (at + 1 < text.size() && text[at] == '&') {
    const char kind = text[at + 1];
    if (kind == 'H' || kind == 'h') return ParseRadix(text, at + 2, 4);
    if (kind == 'O' || kind == 'o') return ParseRadix(text, at + 2, 3);
    if (IsDigit(kind)) return ParseRadix(text, at + 1, 3);
  }

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
    TakeInsideBlanks(text, at);
  }
  std::string whole, fraction, exponent;
  TakeDigits(text, at, whole);
  bool hasPoint = false;
  if (at < text.size() && text[at] == '.') {
    hasPoint = true;
    ++at;
    TakeDigits(text, at, fraction);
  }
  if (whole.empty() && fraction.empty()) return {0, 0};  // no digit: the value is 0
  bool hasExponent = false;
  bool negativeExponent = false;
  if (at < text.size() &&
      (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    hasExponent = true;
    ++at;
    TakeInsideBlanks(text, at);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    TakeDigits(text, at, exponent);
  }

  // The digits in one plain form, rounded once by the standard conversion, which knows no locale.
  std::string plain = negative ? "-" : "";
  plain += whole.empty() ? "0" : whole;
  plain += '.';
  plain += fraction.empty() ? "0" : fraction;
  plain += negativeExponent ? "e-" : "e";
  plain += exponent.empty() ? "0" : exponent;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    if (DecimalMagnitude(whole, fraction, exponent, negativeExponent) > 0) return {0, kOverflow};
    value = negative ? -0.0 : 0.0;  // too small for a double: it is zero
  }
  return WithSuffix(value, text, at, hasPoint || hasExponent);
}

void TextToNumber(GameState& state, std::string_view text, double& target) {
  const ParsedNumber parsed = ParseNumber(text);
  if (parsed.failure != 0) return RaiseFailure(state, parsed.failure);
  target = parsed.value;
}

void RoundToInteger(GameState& state, double number, int16_t& target) {
  if (!std::isfinite(number)) return RaiseFailure(state, kOverflow);
  // The nearest whole number; exactly halfway goes to the even neighbour.
  const double below = std::floor(number);
  const double rest = number - below;
  double rounded = below + 1;
  if (rest < 0.5 || (rest == 0.5 && std::fmod(below, 2.0) == 0)) rounded = below;
  if (rounded < -32768.0 || rounded > 32767.0) return RaiseFailure(state, kOverflow);
  target = int16_t(rounded);
}

}  // namespace lorvex
