// Texts for the outputs: JSON strings that keep every byte of a file name, URIs for SARIF's
// artifact locations, paths as shell words for the commands the messages suggest.
#pragma once

#include <string>
#include <string_view>

namespace lorvex::check {

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonText(std::string_view utf8);

// A JSON string of a file name's bytes. Valid UTF-8 stays as it is; every other byte b becomes
// the escape of U+DC00 + b, which reads back as that byte under the usual "surrogate escape"
// decoding of file names (Python's os.fsencode, for one), so that an editor can open the file.
std::string JsonPath(std::string_view bytes);

// A relative URI reference for a path: every byte but the unreserved ones and "/" as %XX.
std::string PathUri(std::string_view bytes);

// A path as one word of a shell command line: as it is when that is safe, else in single quotes.
std::string ShellWord(std::string_view path);

// Base64, for SARIF's binary contents.
std::string Base64(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view bytes);

}  // namespace lorvex::check
