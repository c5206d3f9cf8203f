/*
 * Turns raw bytes into text for four output forms: JSON strings, URI references, shell words and
 * Base64. The functions share no state; they build a new string from the bytes given, one byte,
 * one UTF-8 sequence or one group of three at a time. The two JSON writers escape ASCII through
 * the same helper and differ in how they treat bytes from 0x80 up: JsonText copies them as they
 * are, JsonPath first measures the sequence and escapes what is not valid.
 */
#include "check/output_text.h"

#include "host/code_page.h"

namespace lorvex::check {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code >> shift) & 15];
}

// One ASCII character of a JSON string.
void AppendAscii(std::string& out, char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (c == '"' || c == '\\') {
    out += '\\';
    out += c;
  } else if (byte < 0x20 || byte == 0x7F) {
    AppendEscape(out, byte);
  } else {
    out += c;
  }
}

}  // namespace

size_t Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (static_cast<unsigned char>(bytes[0]) < 0x80) return 1;
  return DecodeUtf8At(bytes, 0).length;
}

std::string JsonText(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) < 0x80) {
      AppendAscii(out, c);
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string JsonPath(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes.substr(i));
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (length == 0) {
      // A byte 0xE9 that starts no valid sequence gives 0xDC00 + 0xE9 = 0xDCE9. Moving on by one
      // byte lets a valid sequence start right after it.
      AppendEscape(out, 0xDC00u + byte);
      ++i;
      continue;
    }
    if (length == 1) {
      AppendAscii(out, bytes[i]);
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out + '"';
}

std::string PathUri(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      out += c;
    } else {
      static constexpr char kUpperHex[] = "0123456789ABCDEF";
      out += '%';
      out += kUpperHex[byte >> 4];
      out += kUpperHex[byte & 15];
    }
  }
  return out;
}

std::string ShellWord(std::string_view path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-") == std::string_view::npos;
  if (plain) return std::string(path);
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'. An empty path becomes '' and stays a word.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const auto byteAt = [&](size_t at) { return unsigned(static_cast<unsigned char>(bytes[at])); };
    // Missing bytes of the last group count as zero bits and their places become '=': "Hi" gives
    // SGk=.
    unsigned group = byteAt(i) << 16;
    if (i + 1 < bytes.size()) group |= byteAt(i + 1) << 8;
    if (i + 2 < bytes.size()) group |= byteAt(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace lorvex::check
