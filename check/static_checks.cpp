// The static checks, grouped by what they look at: the bytes of each file, the header, the room
// structure and descriptions, the action blocks, and the names used across the game.
#include "check/static_checks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "check/exploration.h"
#include "check/in_process_play.h"
#include "check/line_ends.h"
#include "check/output_text.h"
#include "check/statements.h"
#include "files/field_reader.h"
#include "files/numbers.h"
#include "host/code_page.h"
#include "language/letter_case.h"
#include "state/failure_trap.h"

namespace lorvex::check {

namespace {

constexpr int kScreenColumns = 80;
constexpr int kWindowRows = 24;

// The row of a marker in the language's table; text has none.
const MarkerRule* RuleOfMarker(Marker marker) {
  for (const MarkerRule& rule : kMarkerRules) {
    if (rule.marker == marker) return &rule;
  }
  return nullptr;
}

// Holds the game and the reporter for one run. The checks only read the game; what they find goes
// to the reporter, and no check keeps a result for another. A Place carries a pointer to a
// SourceFile of the game, so the game must outlive the diagnostics. The text checks are shared:
// CheckHeader, CheckRoom and CheckGlobalActions run the line-end, encoding, quote and comma checks
// on their file before they look at its structure.
struct Checker {
  const Game& game;
  Reporter& reporter;

  void Report(Place place, Severity severity, std::string name, std::string message,
              std::string fixIt = "", std::vector<RelatedNote> notes = {},
              std::vector<Edit> edits = {}) {
    Diagnostic d;
    d.edits = std::move(edits);
    d.place = place;
    d.severity = severity;
    d.name = std::move(name);
    d.message = std::move(message);
    d.fixIt = std::move(fixIt);
    d.notes = std::move(notes);
    reporter.Report(std::move(d));
  }

  static std::string Quoted(std::string_view text) { return QuotedText(text); }

  // ---- Bytes ----------------------------------------------------------------------------------

  // A file with LF line ends: one report, with every CR it needs as the fix. The loader reads
  // such a file as if its lines ended in CR LF for every other check.
  void CheckLineEnds(const SourceFile& file, bool isHeader) {
    const uint64_t bare = file.bareLineFeeds, crlf = file.crLfLineEnds;
    if (bare == 0) return;
    const bool empty = file.joinedByLineFeed.empty();
    std::string message =
        std::to_string(bare) + (bare == 1 ? " line ends" : " lines end") + " in LF alone";
    if (crlf > 0) message += " (the file mixes them with " + std::to_string(crlf) + " CR LF)";
    message += ": the player ends a field only at CR, so the lines run together";
    if (!empty) message += " into " + Quoted(file.joinedByLineFeed);
    if (isHeader) message += "; the header is then not recognised (\"Game not recognized\")";
    message += ". The other checks read the file as if it had CR LF line ends";
    Diagnostic d;
    d.place = {&file, file.firstBareLineFeed};
    // A warning is enough when the LFs joined no text and the file is not the header. The header
    // is an error in either case, since the player then does not recognise the game at all.
    d.severity = empty && !isHeader ? Severity::Warning : Severity::Error;
    d.name = "lf-line-end";
    d.message = std::move(message);
    d.fixIt = "convert the line ends with lorvex-check --fix " + ShellWord(game.shownFolder) +
              " (or unix2dos " + ShellWord(file.shownPath) + ")";
    for (const uint64_t at : BareLineFeeds(file.bytes, file.dataEnd)) {
      d.edits.push_back({at, 1, "\r\n"});  // the LF, so that what goes in before it stays before
    }
    reporter.Report(std::move(d));
  }

  // strictStart raises a byte-order mark at the start from a warning to an error. The method looks
  // at the two ends of the file first, then goes once through the bytes up to dataEnd and hands
  // the UTF-8 sequences it met to ReportUtf8.
  void CheckEncoding(const SourceFile& file, bool strictStart) {
    const std::string& b = file.bytes;
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      Report({&file, 0}, strictStart ? Severity::Error : Severity::Warning, "encoding",
             std::string("the file starts with a UTF-8 byte-order mark, which becomes part of the "
                         "first field") +
                 (strictStart ? ": the header is not recognised" : ""),
             "save the file without a byte-order mark", {}, {{0, 3, ""}});
    }
    // When dataEnd lies before the end of the file, the byte there is the 0x1A itself: 100 bytes
    // with dataEnd 90 leave 100 - 90 - 1 = 9 unread. The search for other content starts at the
    // 0x1A, which is in the list of blanks, so it does not count as content. If blanks are all
    // that follows, the report is lowered to a warning.
    if (file.dataEnd < b.size()) {
      const bool restBlank =
          b.find_first_not_of(std::string(" \r\n\t\x1A", 5), file.dataEnd) == std::string::npos;
      Report({&file, file.dataEnd}, restBlank ? Severity::Warning : Severity::Error, "encoding",
             "the byte 0x1A ends the data here: the " +
                 std::to_string(b.size() - file.dataEnd - 1) + " bytes after it are never read");
    }
    bool controlReported = false, nulReported = false;
    // A byte-order mark is itself a valid UTF-8 sequence. Starting behind it keeps it out of the
    // list, where it would count as text of the game. A file shorter than three bytes compares
    // unequal and starts at 0.
    const size_t start = b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The UTF-8 sequences, and whether every byte above 0x7F belongs to one: only then is the
    // file taken for UTF-8 and each sequence written as its code-page byte by --fix.
    std::vector<Utf8Sequence> sequences;
    bool allUtf8 = true;
    for (size_t i = start; i < file.dataEnd; ++i) {
      const unsigned char c = static_cast<unsigned char>(b[i]);
      if (c == 0 && !nulReported) {
        nulReported = true;
        Report({&file, i}, Severity::Warning, "encoding",
               "a NUL byte: the player drops it wherever it stands");
      } else if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0 && !controlReported) {
        controlReported = true;
        Report({&file, i}, Severity::Warning, "encoding",
               "the control byte 0x" + Hex(c) + " acts on the screen or shows as a symbol");
      } else if (c >= 0x80) {
        // Decoded as the line editor decodes what is typed.
        const Utf8Character decoded =
            DecodeUtf8At(std::string_view(b).substr(0, size_t(file.dataEnd)), i);
        // The view stops at dataEnd, so a sequence cut off by the end of the data does not decode.
        // A single byte that fails makes the whole file unfit for conversion: allUtf8 stays false
        // for good. The loop still goes on, since the sequences that are valid are reported all
        // the same.
        if (decoded.length == 0) {
          allUtf8 = false;
          continue;
        }
        // Only a byte above 0x7F: the others are control bytes with a glyph.
        const int byte = UnicodeToCodePage(decoded.character);
        sequences.push_back({i, decoded.length, byte >= 0x80 ? byte : -1});
        // Leaves i on the last byte of the sequence, and ++i steps past it. Without this the
        // continuation bytes would be decoded on their own, fail and clear allUtf8: for the two
        // bytes C3 A9 at 10 and 11 the next round starts at 12.
        i += decoded.length - 1;
      }
    }
    ReportUtf8(file, sequences, allUtf8);
  }

  struct Utf8Sequence {
    size_t at, length;
    int byte;  // the code-page byte of the character, -1 when none stands for it
  };

  // One report for a file's UTF-8 text: what the first sequence shows as, how many there are,
  // where the next ones stand, and the bytes --fix writes for them.
  void ReportUtf8(const SourceFile& file, const std::vector<Utf8Sequence>& sequences,
                  bool allUtf8) {
    const std::string& b = file.bytes;
    if (sequences.empty()) return;
    const Utf8Sequence& first = sequences.front();
    size_t withoutByte = 0;
    for (const Utf8Sequence& sequence : sequences) withoutByte += sequence.byte < 0;
    // The message holds the file's own bytes: shown through the code page once, they are what
    // the screen shows.
    std::string message = "UTF-8 text: the 8-bit screen shows these " +
                          std::to_string(first.length) + " bytes as '" +
                          b.substr(first.at, first.length) + "'";
    if (sequences.size() > 1) {
      message += " (the file holds " + std::to_string(sequences.size()) + " UTF-8 sequences";
      if (withoutByte > 0) {
        message += ", " + std::to_string(withoutByte) +
                   " of them for characters the code page does not have";
      }
      message += ")";
    } else if (withoutByte > 0) {
      message += ": the code page has no such character";
    }
    std::string fix;
    if (first.byte >= 0) fix = "write the single byte 0x" + Hex(uint8_t(first.byte)) + " instead";
    // A file that mixes UTF-8 with other 8-bit bytes may hold real code-page text, so no edits are
    // made for it and the text says so. Otherwise the count is mentioned when two or more
    // sequences can be converted.
    if (!allUtf8) {
      fix += std::string(fix.empty() ? "" : "; ") +
             "the file also holds bytes that are not UTF-8, so it is left to be converted by hand";
    } else if (sequences.size() - withoutByte > 1) {
      fix += std::string(fix.empty() ? "" : "; ") + "lorvex-check --fix writes each of the " +
             std::to_string(sequences.size() - withoutByte) + " that the code page has as its byte";
    }
    std::vector<RelatedNote> notes;
    // The first sequence is the place of the diagnostic itself, so the notes start at index 1.
    // With 12 sequences the notes list 1 to 8, and one more at index 9 says that 12 - 8 - 1 = 3
    // follow from there.
    constexpr size_t kPlacesListed = 8;
    for (size_t k = 1; k < sequences.size() && k <= kPlacesListed; ++k) {
      notes.push_back({{&file, sequences[k].at},
                       "shown as '" + b.substr(sequences[k].at, sequences[k].length) + "'" +
                           (sequences[k].byte < 0 ? ", which the code page does not have" : "")});
    }
    if (sequences.size() > kPlacesListed + 1) {
      notes.push_back(
          {{&file, sequences[kPlacesListed + 1].at},
           "and " + std::to_string(sequences.size() - kPlacesListed - 1) + " more from here on"});
    }
    Diagnostic d;
    d.place = {&file, first.at};
    d.severity = Severity::Warning;
    d.name = "encoding";
    d.message = std::move(message);
    d.fixIt = std::move(fix);
    d.notes = std::move(notes);
    // The same condition as for the fix text above: the two must change together, or the message
    // would promise edits that are not there. An e with an acute accent turns from the two bytes
    // C3 A9 into the single byte 0x82; characters without a byte stay as they are.
    if (allUtf8) {
      for (const Utf8Sequence& sequence : sequences) {
        if (sequence.byte >= 0) {
          d.edits.push_back({sequence.at, sequence.length, std::string(1, char(sequence.byte))});
        }
      }
    }
    reporter.Report(std::move(d));
  }

  static std::string Hex(uint8_t byte) {
    static const char* digits = "0123456789ABCDEF";
    return std::string{digits[byte >> 4], digits[byte & 15]};
  }

  // Looks at the raw bytes where a field starts, because the parsed text no longer shows its
  // quotation marks. Four findings are possible: a TAB that hides an opening mark, a mark that is
  // not closed, a line end inside, and text behind the closing mark. A TAB at the start or a
  // missing closing mark ends the look at that field, as there is no quoted text to go on with.
  void CheckQuotes(const SourceFile& file) {
    const std::string& b = file.bytes;
    for (const Field& field : file.fields) {
      size_t at = size_t(field.offset);
      if (at >= file.dataEnd) continue;
      if (b[at] == '\t') {
        size_t after = at;
        while (after < file.dataEnd && b[after] == '\t') ++after;
        if (after < file.dataEnd && b[after] == '"') {
          Report({&file, at}, Severity::Warning, "quote",
                 "a TAB before the quotation mark: the field is collected as unquoted, so a "
                 "comma ends it",
                 "remove the TAB before the quotation mark");
        }
        continue;
      }
      if (b[at] != '"') continue;
      const size_t close = b.find('"', at + 1);
      // A quoted field cannot hold a quotation mark, so the next one closes it. One found behind
      // dataEnd does not help: the player does not read that far.
      if (close == std::string::npos || close >= file.dataEnd) {
        Report({&file, at}, Severity::Error, "quote",
               "this quotation mark is never closed: the field runs to the end of the file",
               "close the quotation mark at the end of the line");
        continue;
      }
      const std::string_view inside = std::string_view(b).substr(at + 1, close - at - 1);
      if (inside.find_first_of("\r\n") != std::string_view::npos) {
        Report({&file, at}, Severity::Warning, "quote",
               "the quoted field goes on across a line end, which it keeps as part of the text");
      }
      size_t after = close + 1;
      while (after < file.dataEnd && b[after] == ' ') ++after;
      if (after < file.dataEnd && b[after] != ',' && b[after] != '\r' && b[after] != '\n') {
        Report({&file, after}, Severity::Warning, "quote",
               "text after the closing quotation mark is a field of its own",
               "move the closing quotation mark to the end of the text");
      }
    }
  }

  // A field that an unquoted comma before it cut off from the text before: one report a line,
  // at its first such comma, with the number of fields the line falls into.
  void CheckCommaSplits(const SourceFile& file, bool isHeader) {
    const std::string& b = file.bytes;
    int reportedLine = 0;
    for (size_t i = 1; i < file.fields.size(); ++i) {
      const Field& field = file.fields[i];
      // Walks back from the field over blanks to what ended the field before. In "a, b" the second
      // field starts at 3, back stops at 2 and the comma is at back - 1 = 1. Anything else there,
      // such as a line end, means that the field was not cut off by a comma.
      size_t back = size_t(field.offset);
      while (back > 0 && b[back - 1] == ' ') --back;
      if (back == 0 || b[back - 1] != ',') continue;
      const Field& before = file.fields[i - 1];
      if (b[size_t(before.offset)] == '"' && !before.comment) continue;  // a list of quoted fields
      const int line = file.PlaceOf(back - 1).line;
      if (line == reportedLine) continue;
      reportedLine = line;
      // Starts at 1 for the text before the comma and adds the fields from i on that begin on the
      // same line: "one, two, three" gives 1 + 2 = 3. lineFirst goes the other way, to the first
      // field on the line, because QuoteLine has to judge the whole line.
      int pieces = 1;
      size_t lineFirst = i - 1;
      while (lineFirst > 0 && file.PlaceOf(file.fields[lineFirst - 1].offset).line == line) {
        --lineFirst;
      }
      size_t lineEnd = i;
      for (; lineEnd < file.fields.size() && file.PlaceOf(file.fields[lineEnd].offset).line == line;
           ++lineEnd) {
        ++pieces;
      }
      std::string message =
          before.comment
              ? "this comma ends the comment: " + Quoted(field.text) + " is read as a field"
              : "this comma ends the field: " + Quoted(field.text) + " becomes a field of its own";
      if (pieces > 2) message += " (the line falls into " + std::to_string(pieces) + " fields)";
      if (isHeader) message += ", and every later header field shifts";
      std::vector<Edit> edits = QuoteLine(file, line, lineFirst, lineEnd, isHeader);
      std::string fix = before.comment ? "quote the whole line, or keep commas out of comments"
                                       : "quote the whole line";
      if (edits.empty() && LineHoldsQuote(file, line)) {
        fix =
            "a quoted field cannot hold a quotation mark: write the line without one, then "
            "quote it";
      }
      Report({&file, back - 1}, isHeader ? Severity::Error : Severity::Warning, "comma-split",
             message, fix, {}, std::move(edits));
    }
  }

  // The line's bytes from its first to its last that is not a blank or TAB, before its line end.
  static std::pair<size_t, size_t> LineText(const SourceFile& file, int line) {
    // line counts from 1 and must be one that PlaceOf can give. The end is cut to dataEnd, so that
    // bytes behind a 0x1A do not count as part of the line. A line of blanks alone gives start ==
    // end.
    const std::string& b = file.bytes;
    size_t start = size_t(file.lineStarts[size_t(line) - 1]);
    size_t end = b.find_first_of("\r\n", start);
    if (end == std::string::npos || end > file.dataEnd) end = size_t(file.dataEnd);
    while (start < end && (b[start] == ' ' || b[start] == '\t')) ++start;
    while (end > start && (b[end - 1] == ' ' || b[end - 1] == '\t')) --end;
    return {start, end};
  }

  static bool LineHoldsQuote(const SourceFile& file, int line) {
    const auto [start, end] = LineText(file, line);
    return file.bytes.find('"', start) < end;
  }

  // Quotation marks around a line that commas split, when that is sure to give the one text the
  // line was meant to be: no quotation mark in it, and no piece that is a statement, a marker,
  // END or a block name (a line of statements split by commas may be meant so). A comment
  // stays a comment when quoted. Empty when it is not sure.
  static std::vector<Edit> QuoteLine(const SourceFile& file, int line, size_t first, size_t end,
                                     bool isHeader) {
    const auto [start, stop] = LineText(file, line);
    if (start >= stop || LineHoldsQuote(file, line)) return {};
    // If the first piece begins on an earlier line, this line holds the tail of another field, and
    // marks around it alone would cut that field in two.
    if (file.PlaceOf(file.fields[first].offset).line != line) return {};
    for (size_t k = first; k < end; ++k) {
      const Field& piece = file.fields[k];
      if (isHeader || piece.comment) continue;
      const std::string& text = piece.text;
      const Statement keyword = StatementOf(text);
      // SAY is let through as the first piece alone: around "SAY Wait, friend" the marks keep one
      // SAY with its full text. A SAY further on may be a statement of its own, so it stops the
      // quoting like the other keywords.
      const bool statement =
          keyword != Statement::None && !(k == first && keyword == Statement::Say);
      const bool structure = (!text.empty() && (text[0] == '@' || text[0] == '&')) ||
                             text == "[ACTION]" || MarkerOf(text) != Marker::Text;
      if (statement || structure) return {};
    }
    // Two insertions that delete nothing. Both offsets count in the file as it stands, so the
    // second is not moved on by the mark the first puts in.
    return {{start, 0, "\""}, {stop, 0, "\""}};
  }

  // ---- Header ---------------------------------------------------------------------------------

  void CheckHeader() {
    // The checks of the bytes run first, for a header of any shape; the fields are judged after
    // that. A wrong signature or too few fields ends the method early, as there is then no fifth
    // field that could be taken for the maximum points.
    const SourceFile* file = game.header;
    if (file == nullptr) return;
    CheckLineEnds(*file, true);
    CheckEncoding(*file, true);
    CheckQuotes(*file);
    CheckCommaSplits(*file, true);
    // Comments are left out, so that the indexes below are positions among the real fields: 0 is
    // the signature, 4 the maximum points.
    std::vector<const Field*> fields;
    for (const Field& field : file->fields) {
      if (!field.comment) fields.push_back(&field);
    }
    const Place start = fields.empty() ? Place{file, 0} : Place{file, fields[0]->offset};
    if (game.signature != "[LORVEX]") {
      Report(start, Severity::Error, "header",
             "the first field is " + Quoted(game.signature) +
                 ", not the signature [LORVEX]: the player says \"Game not recognized\"",
             Upper(game.signature) == "[LORVEX]" ? "write [LORVEX] in capitals" : "");
      return;
    }
    if (fields.size() < 5) {
      Report({file, file->dataEnd}, Severity::Error, "header",
             "the header has " + std::to_string(fields.size()) +
                 " fields, not five: the reads after the last one start again from the signature");
    } else if (fields.size() > 5) {
      Report({file, fields[5]->offset}, Severity::Warning, "header",
             "the header has more than five fields: this one and those after it are never read");
    }
    if (fields.size() < 5) return;
    const Field& maximum = *fields[4];
    const ParsedNumber parsed = ParseNumber(maximum.text);
    const Place place{file, maximum.offset};
    // The tests below go from worst to mildest, and the first that fits is reported. A number
    // outside the range ends the game, so it comes first. The second finds text without a digit,
    // and text that counts as 0 though its first character is neither a blank nor a zero; for a
    // plain "0" or " 0" the search gives npos, so it passes. The last finds fractions.
    const bool digit = maximum.text.find_first_of("0123456789") != std::string::npos;
    if (parsed.failure != 0 || std::fabs(parsed.value) > 32767.5) {
      Report(place, Severity::Error, "header",
             "the maximum points " + Quoted(maximum.text) +
                 " are outside -32768 to 32767: the player ends with \"INT.VEX file corrupted or "
                 "not found.\"");
    } else if (!digit || (parsed.value == 0 && maximum.text.find_first_not_of(" 0") == 0)) {
      Report(place, Severity::Warning, "header",
             "the maximum points " + Quoted(maximum.text) + " are not a number: they count 0");
    } else if (parsed.value != std::floor(parsed.value)) {
      Report(place, Severity::Warning, "header",
             "the maximum points " + Quoted(maximum.text) + " are rounded to " +
                 std::to_string(game.maximumPoints));
    }
    if (!game.hasSavesFolder) {
      Report(start, Severity::Warning, "no-saves",
             "the game folder has no SAVES folder: SAVE cannot write a saved game",
             "create the folder SAVES beside int.vex");
    }
  }

  // ---- Rooms ----------------------------------------------------------------------------------

  std::vector<std::string> ExistingIds() const {
    std::vector<std::string> ids;
    for (const std::string& name : game.roomFileNames) {
      if (name.size() > 3 && Upper(name.substr(name.size() - 3)) == ".RM") {
        ids.push_back(name.substr(0, name.size() - 3));
      }
    }
    return ids;
  }

  void CheckReferences() {
    const auto ids = ExistingIds();
    for (const RoomReference& reference : game.references) {
      const auto room = game.rooms.find(reference.id);
      if (room == game.rooms.end() || room->second.file != nullptr) continue;
      if (room->second.openFailure == -1) continue;  // reported where the file is
      std::string fix;
      // Starting at 3 allows at most two changes for a suggestion. The comparison is strict, so
      // among equally close names the first one listed wins. Letter case is left out by
      // upper-casing both sides: "cvae" and "CAVE" are two apart.
      size_t best = 3;
      for (const std::string& id : ids) {
        const size_t distance = EditDistance(Upper(id), Upper(reference.id));
        if (distance < best) {
          best = distance;
          fix = "did you mean '" + id + "'?";
        }
      }
      std::string why = room->second.openFailure == kBadFileName
                            ? "its identifier breaks the file name rules"
                            : "there is no room file rooms/" + reference.id + ".rm";
      if (!reference.id.empty() && reference.id[0] == ' ') {
        why += " (the identifier begins with a blank)";
      }
      Report(reference.place, Severity::Error, "missing-room",
             reference.how + " names the room '" + reference.id + "', but " + why +
                 ": the player ends with \"" + reference.id + ".RM file corrupted or not found.\"",
             fix);
    }
    // Room files that nothing names, and names that clash by case.
    std::set<std::string> named;
    // Upper-cased on both sides, so that GOTO CAVE counts as a use of cave.rm.
    for (const RoomReference& reference : game.references) named.insert(Upper(reference.id));
    std::map<std::string, std::string> byUpper;
    for (const std::string& name : game.roomFileNames) {
      const auto [it, inserted] = byUpper.emplace(Upper(name), name);
      if (!inserted) {
        Report(FolderPlace("rooms/" + name), Severity::Warning, "stray-file",
               "the file names '" + it->second + "' and '" + name +
                   "' differ only in letter case: the player opens only '" + it->second + "'");
      }
    }
    for (const auto& [id, room] : game.rooms) {
      if (room.file == nullptr || named.count(Upper(id)) != 0) continue;
      Report({room.file, 0}, Severity::Warning, "unused-room",
             "nothing names the room '" + id + "': no header, %P or GOTO leads here");
    }
  }

  Place FolderPlace(const std::string& relative) {
    // Finds the loaded file with this path. When the file is not among those loaded, the report
    // points to the start of the header instead, so that it still has a place.
    for (const SourceFile& file : game.files) {
      if (file.shownPath == game.shownFolder + "/" + relative) return {&file, 0};
    }
    return {game.header, 0};
  }

  void CheckScreenText(const SourceFile& file, const Field& field, std::string_view text,
                       uint64_t offset) {
    if (text.size() <= size_t(kScreenColumns)) return;
    std::string message = "this text is " + std::to_string(text.size()) +
                          " characters long: the screen breaks it "
                          "at column 80";
    // text[79] is the last character on the first row and text[80] the first on the next. A word
    // is broken when neither is a blank; its two parts are then shown with a bar at the break. The
    // first break alone is examined, though longer text has more of them. Without a blank before
    // the break the word starts at 0.
    const size_t cut = size_t(kScreenColumns);
    if (text[cut - 1] != ' ' && text[cut] != ' ') {
      size_t wordStart = text.rfind(' ', cut - 1);
      wordStart = wordStart == std::string::npos ? 0 : wordStart + 1;
      size_t wordEnd = text.find(' ', cut);
      if (wordEnd == std::string::npos) wordEnd = text.size();
      message += ", in the middle of the word '" +
                 std::string(text.substr(wordStart, cut - wordStart)) + "|" +
                 std::string(text.substr(cut, wordEnd - cut)) + "'";
    }
    (void)field;
    Report({&file, offset}, Severity::Warning, "screen", message,
           "split the text into lines of at most 80 characters");
  }

  // The room must have a file; Run sees to that. descStart, descEnd and actionStart are field
  // indexes that may be absent, and the tests below work with the parts that are there, so that
  // one missing part does not hide what is wrong in another.
  void CheckRoom(const Room& room) {
    const SourceFile& file = *room.file;
    CheckLineEnds(file, false);
    CheckEncoding(file, false);
    CheckQuotes(file);
    CheckCommaSplits(file, false);
    const Place top{&file, 0};
    if (!room.descStart) {
      Report(top, Severity::Error, "description",
             "the room has no field &DESC: it has no description to show");
    } else if (!room.descEnd) {
      Report(PlaceOfField(file, *room.descStart), Severity::Error, "description",
             "the description has no %H to end it: it runs to the end of the file");
    }
    if (room.descStart) {
      size_t counted = 0;
      for (size_t i = 0; i < *room.descStart; ++i) {
        if (file.fields[i].comment || ++counted <= 2) continue;
        Report(PlaceOfField(file, i), Severity::Warning, "description",
               "fields between the title and &DESC are never shown");
        break;
      }
    }
    // CheckDescription sets this when a %P without a test before it moves the player on. The
    // player does not stay in such a room, so it can do without an [ACTION].
    bool leaves = false;
    if (room.descStart) CheckDescription(room, leaves);
    if (!room.actionStart && !leaves) {
      Report(room.descStart ? PlaceOfField(file, *room.descStart) : top, Severity::Warning,
             "no-action",
             "the room has no [ACTION]: every command here gets only a new prompt, and act.vex "
             "(HELP included) is never searched",
             "add a line [ACTION] after %H");
    }
    if (room.actionStart) {
      for (size_t i = room.descEnd ? *room.descEnd + 1 : 0; i < *room.actionStart; ++i) {
        const Field& field = file.fields[i];
        if (!field.comment && !field.text.empty() && field.text[0] == '@') {
          Report({&file, field.offset}, Severity::Warning, "shadowed",
                 "this block stands before [ACTION]: the search never finds it");
        }
      }
      CheckBlocks(file, room.blocks);
      if (game.actions == nullptr) {
        Report(PlaceOfField(file, *room.actionStart), Severity::Error, "no-act",
               "the room has an action section but the game has no act.vex: the first command "
               "not found here ends the program with \"ACT.VEX file corrupted or not found.\"",
               "add an act.vex with the global blocks, HELP at least");
      }
    }
  }

  // How a description field is written: a marker's separator, a marker in lower case, one that
  // is printed because it is not the whole field, a statement that does not run here.
  void CheckMarkerForm(const Place& place, const std::string& text, Marker marker) {
    // The column counts from 1, so its index in the string is one less, and the separator stands
    // one before that: column - 2. "%Pcave" is read with c as the separator and names "ave"; the
    // suggestion puts a blank in and keeps the c.
    const size_t separator = kMarkerArgumentColumn - 2;
    const MarkerRule* markerRule = RuleOfMarker(marker);
    if (markerRule != nullptr && markerRule->takesArgument && text.size() > separator &&
        text[separator] != ' ') {
      Report(place, Severity::Warning, "marker",
             "the character after " + text.substr(0, 2) +
                 " is dropped whatever it is: this names '" + MarkerArgument(text) + "'",
             "write " + text.substr(0, 2) + " " + text.substr(2));
    }
    if (marker != Marker::Text) return;
    // Both pointers look for near misses among the marker rules. lower is for a field like "%p
    // cave", whose start matches after upper-casing; whole is for one like "%H now", where a
    // marker that must fill the field has text after it. A text shorter than the marker matches
    // neither.
    const MarkerRule* lower = nullptr;
    const MarkerRule* whole = nullptr;
    for (const MarkerRule& rule : kMarkerRules) {
      const std::string_view start = std::string_view(text).substr(0, rule.text.size());
      if (start != rule.text && Upper(start) == rule.text) lower = &rule;
      if (rule.match == MarkerMatch::WholeField && start == rule.text) whole = &rule;
    }
    if (lower != nullptr) {
      Report(place, Severity::Warning, "marker",
             "markers are upper case: this field is printed as text",
             "write " + Upper(text.substr(0, 2)) + text.substr(2));
    } else if (whole != nullptr) {
      Report(place, Severity::Warning, "marker",
             "only a field that is exactly " + text.substr(0, 2) +
                 " is a marker: this one is printed as text");
    } else if (const Statement keyword = StatementOf(text);
               keyword != Statement::None &&
               text.rfind(std::string(KeywordText(keyword)), 0) == 0 &&
               (text.size() == KeywordText(keyword).size() ||
                text[KeywordText(keyword).size()] == ' ')) {
      // Reported when the keyword is in capitals and stands alone or before a blank: "GOTO cave"
      // is, while "WINTER is here" passes as text.
      Report(place, Severity::Warning, "marker",
             "statements do not run in a description: " + std::string(KeywordText(keyword)) +
                 " is printed as text");
    }
  }

  void CheckDescription(const Room& room, bool& leaves) {
    const SourceFile& file = *room.file;
    const size_t end = room.descEnd ? *room.descEnd : file.fields.size();
    // The window must hold what is shown between two pauses: a %S lets the player read the
    // page before the next one scrolls it away.
    int rows = 0, tallest = 0;
    std::set<std::string> guarded;
    for (size_t i = *room.descStart + 1; i < end; ++i) {
      const Field& field = file.fields[i];
      if (field.comment) continue;
      const std::string& text = field.text;
      const Marker marker = MarkerOf(text);
      const Place place{&file, field.offset};
      CheckMarkerForm(place, text, marker);
      if (marker == Marker::Text) {
        CheckScreenText(file, field, text, field.offset);
        rows += std::max<int>(1, int((text.size() + 79) / 80));
      }
      if (marker == Marker::Pause) {
        tallest = std::max(tallest, rows + 1);  // with its "Press any key to continue..."
        rows = 0;
      }
      // A %P always moves on unless the field before it, whatever it is, is a test that may
      // skip it: a test skips one field only.
      if (marker == Marker::Jump) {
        const Marker before = MarkerOf(file.fields[i - 1].text);
        if (file.fields[i - 1].comment ||
            (before != Marker::IfCarried && before != Marker::IfNotCarried)) {
          leaves = true;
        }
      }
      if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
        if (marker == Marker::IfCarried) guarded.insert(MarkerArgument(text));
        CheckOneFieldSkip(file, i, marker == Marker::IfCarried ? "%I" : "%N", true);
      }
      if (marker == Marker::Give) {
        CheckItemName(place, MarkerArgument(text));
        const bool guardedHere = i > 0 && guarded.count(MarkerArgument(text)) != 0;
        if (!guardedHere) {
          Report(place, Severity::Note, "give-again",
                 "%G gives '" + MarkerArgument(text) +
                     "' again every time the description is shown, LOOK included",
                 "put %I " + MarkerArgument(text) + " on the line before");
        }
      }
    }
    tallest = std::max(tallest, rows);
    // Two rows less than the window: 22 rows pass, 23 are reported.
    if (tallest > kWindowRows - 2) {
      Report(PlaceOfField(file, *room.descStart), Severity::Warning, "screen",
             "the description takes " + std::to_string(tallest) +
                 " rows: more than the window shows at once, its top scrolls away");
    }
  }

  // A one-field skip takes the very next field, whatever it holds.
  void CheckOneFieldSkip(const SourceFile& file, size_t index, const std::string& what,
                         bool inDescription) {
    // The next index is used, not the next statement: a comment is a field as well and takes the
    // skip. A test in the last field has nothing to skip.
    const size_t target = index + 1;
    if (target >= file.fields.size()) return;
    const Field& skipped = file.fields[target];
    const Place place{&file, file.fields[index].offset};
    if (skipped.comment) {
      Report(place, Severity::Warning, "skip-target",
             what + " skips the comment on the next line, not the field after it",
             "move the comment above " + what);
    } else if (skipped.text == "END") {
      Report(place, Severity::Error, "skip-target",
             what + " skips the END after it: the block then runs on into what follows");
    } else if (!skipped.text.empty() && skipped.text[0] == '@') {
      Report(place, Severity::Error, "skip-target",
             what + " skips the block name " + Quoted(skipped.text) + " after it");
    } else if (inDescription && skipped.text == "%H") {
      Report(place, Severity::Error, "skip-target",
             what + " can skip the %H after it: the description then runs on past its end");
    }
  }

  // The player writes an item as a line of the inventory file and tests for it among the fields
  // it reads back from there, so what counts is what its own reader makes of the line.
  void CheckItemName(Place place, const std::string& item) {
    const std::vector<std::string> back = InventoryFieldsOf(item);
    // A name passes when it comes back as one field equal to what was written. Otherwise the
    // message lists what came back, joined as a list: three pieces read as a, b and c.
    if (back.size() == 1 && back[0] == item) return;
    std::string names;
    for (size_t i = 0; i < back.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == back.size() ? " and " : ", ") + Quoted(back[i]);
    }
    Report(place, Severity::Warning, "item-name",
           "the item name " + Quoted(item) + " comes back from the inventory file as " +
               (back.empty() ? std::string("nothing") : names) + ": a test for " + Quoted(item) +
               " never finds it carried" +
               (back.empty() ? std::string() : ", a test for " + names + " does"));
  }

  // ---- Blocks ---------------------------------------------------------------------------------

  void CheckBlocks(const SourceFile& file, const std::vector<Block>& blocks) {
    // Maps a name to the field of its first block. emplace does not replace an entry, so a later
    // block of the same name finds the first one and can point to it as the block that runs.
    std::map<std::string, size_t> first;
    for (size_t b = 0; b < blocks.size(); ++b) {
      const Block& block = blocks[b];
      const Place place = PlaceOfField(file, block.field);
      const auto [it, inserted] = first.emplace(block.name, block.field);
      if (!inserted) {
        Report(place, Severity::Warning, "shadowed",
               "an earlier block has the same name @" + block.name + ": this one never runs", "",
               {{PlaceOfField(file, it->second), "the block that runs"}});
      }
      CheckBlockName(file, block, blocks);
      CheckStatements(file, block,
                      b + 1 < blocks.size() ? blocks[b + 1].field : file.fields.size());
    }
  }

  // The changes that upper-case a field's value from a position on (a to z only), when the value
  // stands in the file as it was read; none otherwise.
  static std::vector<Edit> UpperCaseEdits(const SourceFile& file, const Field& field, size_t from) {
    const std::string& b = file.bytes;
    // Finds where the value starts in the bytes: behind blanks, TABs and an opening quotation
    // mark. The bytes must then equal the parsed text. Where the two differ, for instance by a
    // dropped NUL byte, positions in the text would not match the file and no edit is offered.
    size_t at = size_t(field.offset);
    while (at < b.size() && (b[at] == ' ' || b[at] == '\t')) ++at;
    if (at < b.size() && b[at] == '"') ++at;
    if (b.compare(at, field.text.size(), field.text) != 0) return {};
    // One change for each run of lower-case letters.
    std::vector<Edit> edits;
    for (size_t k = from; k < field.text.size(); ++k) {
      const char upper = UpperCaseLetter(field.text[k]);
      if (upper == field.text[k]) continue;
      // Joins a letter to the edit before it when the two touch. "End" from 0 gives a first edit
      // at 1 for n, and d at 2 extends it to length 2 with the replacement ND. Characters that
      // stay as they are separate the edits.
      if (!edits.empty() && edits.back().offset + edits.back().length == at + k) {
        ++edits.back().length;
        edits.back().replacement += upper;
      } else {
        edits.push_back({at + k, 1, std::string(1, upper)});
      }
    }
    return edits;
  }

  // Finds the first reason why no typed line can equal the name; the order of the branches decides
  // which one is named. The name is compared with what the prompt makes of the input: leading
  // blanks dropped, TABs replaced, letters upper-cased, at most 255 characters. The built-in
  // commands come after the letter-case branch, so there the name is equal to its upper-case form.
  void CheckBlockName(const SourceFile& file, const Block& block,
                      const std::vector<Block>& blocks) {
    const Place place = PlaceOfField(file, block.field);
    const std::string& name = block.name;
    const std::string upper = Upper(name);
    std::vector<Edit> edits;
    std::string why, fix;
    if (name.empty()) {
      why = "the block has no name";
    } else if (name[0] == ' ' || name[0] == '\t') {
      why = "the name begins with a blank, which the prompt drops from every typed line";
      fix = "write @" + name.substr(name.find_first_not_of(" \t") == std::string::npos
                                        ? name.size()
                                        : name.find_first_not_of(" \t"));
    } else if (std::any_of(name.begin(), name.end(), [](char c) {
                 return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
               })) {
      why =
          "the name holds a TAB or another control character, which no typed line holds (a "
          "typed TAB becomes blanks)";
    } else if (upper != name) {
      why = "the name holds lower-case letters, but typed commands are upper-cased";
      fix = "write @" + upper;
      // Upper case is the fix when it makes the name typable and no other block already has it
      // (which would then no longer run).
      bool taken = false;
      // Compares addresses to leave the block itself out, so block must be an element of blocks,
      // as it is in CheckBlocks.
      for (const Block& other : blocks) taken |= &other != &block && other.name == upper;
      // No edit is made when TypedCommandFor gives nothing for the upper-case name, as the change
      // would leave the block just as unreachable. Position 1 skips the @.
      if (!TypedCommandFor(upper).empty() && !taken) {
        edits = UpperCaseEdits(file, file.fields[block.field], 1);
      }
    } else if (const DecodedCommand builtIn = DecodeCommand(upper);
               builtIn.command != Command::Action) {
      const CommandRule* rule = nullptr;
      for (const CommandRule& candidate : kCommandRules) {
        if (candidate.command == builtIn.command) rule = &candidate;
      }
      why = rule != nullptr && rule->match == CommandMatch::FirstFour
                ? "a command that begins with " + std::string(rule->word) +
                      " always saves or loads a game"
                : "the command " + upper + " is built in and never looked up";
    } else if (name.size() > 255) {
      why = "the name is longer than the 255 characters a typed line holds";
    }
    if (!why.empty()) {
      Report(place, Severity::Error, "untypable-action",
             "no typed command reaches @" + name + ": " + why, fix, {}, std::move(edits));
      return;
    }
    for (const char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        Report(place, Severity::Warning, "action-8bit",
               "the name holds letters beyond ASCII, which upper-casing leaves alone: the player "
               "must type them exactly as written");
        break;
      }
    }
  }

  // Follows the block from the field behind its name to the first END. i is moved on inside the
  // loop as well: ITEM and RMITEM take the fields behind them as texts, and these must not be
  // judged as statements a second time. An index at n means that the file has ended.
  void CheckStatements(const SourceFile& file, const Block& block, size_t nextBlock) {
    const size_t n = file.fields.size();
    bool guarded = false;      // the statement before could skip this one
    size_t leftAt = SIZE_MAX;  // an unguarded GOTO, WIN or LOSE
    for (size_t i = file.NextStatement(block.field + 1); i < n; i = file.NextStatement(i + 1)) {
      const Field& field = file.fields[i];
      const std::string& text = field.text;
      const Place place{&file, field.offset};
      // A statement at or behind the next block's name means that no END came before it. One
      // report is made, and the remaining fields are left to the check of that next block.
      if (i >= nextBlock) {
        Report(PlaceOfField(file, block.field), Severity::Warning, "run-on",
               "the block @" + block.name + " has no END: it runs on into " + Quoted(text), "",
               {{place, "the next block"}});
        return;
      }
      const Statement keyword = StatementOf(text);
      if (keyword == Statement::End) break;
      // Text that is no statement is passed over in silence. After a report leftAt is cleared, so
      // one GOTO, WIN or LOSE causes one report, however many statements follow it.
      if (leftAt != SIZE_MAX && keyword != Statement::None) {
        Report(place, Severity::Warning, "unreachable-statement",
               "this statement never runs: the statement before leaves the block", "",
               {{PlaceOfField(file, leftAt), "the statement that leaves"}});
        leftAt = SIZE_MAX;
      }
      if (Upper(text) == "END" && text != "END") {
        Report(place, Severity::Error, "end-case",
               "'" + text + "' is not END: only END in capitals ends a block", "write END", {},
               UpperCaseEdits(file, field, 0));
      }
      // The guard holds for one statement: it is read into wasGuarded and cleared before the
      // switch, where a CHKITEM may set it again for the next. A GOTO behind a CHKITEM may be
      // skipped, so it does not make what follows unreachable.
      const bool wasGuarded = guarded;
      guarded = false;
      switch (keyword) {
        case Statement::Goto:
          CheckGotoArgument(place, text);
          if (!wasGuarded) leftAt = i;
          break;
        case Statement::Win:
        case Statement::Lose:
          if (!wasGuarded) leftAt = i;
          break;
        case Statement::Score:
          CheckScoreArgument(place, text);
          break;
        case Statement::Item:
          CheckItemName(place, ArgumentOf(text));
          // The result is the field of the second text, or n when a text is missing. Then the
          // position of the next statement is not known and the method stops.
          i = CheckItemTexts(file, i);
          if (i >= n) return;
          break;
        case Statement::RemoveItem:
          i = CheckRemoveItemText(file, i);
          if (i >= n) return;
          break;
        case Statement::CheckItem:
          CheckChkItemForm(place, text);
          CheckOneFieldSkip(file, i, "CHKITEM", false);
          // The skip takes the very next field: a comment there takes it, and the statement
          // after the comment always runs.
          guarded = i + 1 < n && !file.fields[i + 1].comment;
          break;
        case Statement::None:
        case Statement::End:
        case Statement::Say:
        case Statement::Wait:
          break;
      }
    }
  }

  void CheckGotoArgument(const Place& place, const std::string& text) {
    const std::string room = ArgumentOf(text);
    // As in CheckMarkerForm, the separator stands two before the column counted from 1. With
    // column 6, "GOTOcave" has c at index 4 and names "ave"; a field that ends before the
    // separator is not judged here.
    const size_t separator = RuleOf(Statement::Goto)->argumentColumn - 2;
    if (text.size() > separator && text[separator] != ' ') {
      Report(place, Severity::Warning, "argument",
             "the character after GOTO is dropped whatever it is: this names '" + room + "'",
             "write GOTO " + text.substr(separator));
    } else if (!room.empty() && room[0] == ' ') {
      Report(place, Severity::Error, "argument",
             "GOTO with two blanks looks for the room " + Quoted(room),
             "write GOTO " + room.substr(room.find_first_not_of(' ') == std::string::npos
                                             ? room.size()
                                             : room.find_first_not_of(' ')));
    }
  }

  void CheckScoreArgument(const Place& place, const std::string& text) {
    const std::string argument = ArgumentOf(text);
    const ParsedNumber parsed = ParseNumber(argument);
    if (argument.find_first_of("0123456789") == std::string::npos) {
      Report(place, Severity::Warning, "argument",
             "SCORE " + Quoted(argument) + " is not a number: it adds 0");
    } else if (parsed.failure != 0 || std::fabs(parsed.value) > 65535) {
      // The score lies between -32768 and 32767, which are 65535 apart. Adding 65535 to the lowest
      // gives the highest, so a larger step overflows from any score; whether a smaller one does
      // depends on the score, and it is not reported here.
      Report(place, Severity::Error, "score",
             "SCORE " + Quoted(argument) + " always overflows the 16-bit score");
    } else if (parsed.value != std::floor(parsed.value)) {
      Report(place, Severity::Warning, "argument",
             "SCORE " + Quoted(argument) +
                 " is not whole: the sum is rounded, halves to the even neighbour");
    }
  }

  // ITEM's two texts; gives the second, where the statements go on, or the end of the file when
  // a text is missing (reported).
  size_t CheckItemTexts(const SourceFile& file, size_t i) {
    const size_t n = file.fields.size();
    const size_t first = file.NextStatement(i + 1);
    // second is looked up only when first exists, as first + 1 would otherwise lie behind the end;
    // n itself stands for a missing text and is what CheckText tests for.
    const size_t second = first < n ? file.NextStatement(first + 1) : n;
    if (!CheckText(file, i, first, "ITEM", "first") ||
        !CheckText(file, i, second, "ITEM", "second")) {
      return n;
    }
    CheckOneFieldSkip(file, i, "ITEM (when the item is carried)", false);
    // CheckStatements continues behind this field, so a second text that decodes as a statement
    // would go unnoticed without the test here.
    const Statement runs = StatementOf(file.fields[second].text);
    if (runs != Statement::None) {
      Report(PlaceOfField(file, second), Severity::Warning, "text-as-statement",
             "when the item is new this second text is run as the statement " +
                 std::string(KeywordText(runs)));
    }
    return second;
  }

  // RMITEM's text; gives it, or the end of the file when it is missing (reported).
  size_t CheckRemoveItemText(const SourceFile& file, size_t i) {
    const size_t n = file.fields.size();
    const size_t first = file.NextStatement(i + 1);
    if (!CheckText(file, i, first, "RMITEM", "")) return n;
    const Statement runs = StatementOf(file.fields[first].text);
    if (runs != Statement::None) {
      Report(PlaceOfField(file, first), Severity::Warning, "text-as-statement",
             "when the item is not carried this text is run as the statement " +
                 std::string(KeywordText(runs)));
    }
    return first;
  }

  void CheckChkItemForm(const Place& place, const std::string& text) {
    // Counted from 0: the blank before the condition, the condition, the blank after it.
    const StatementRule& rule = *RuleOf(Statement::CheckItem);
    // Indexes are one less than the columns. In "CHKITEM 1 lamp" the first blank is at 7, the
    // digit at 8, the second blank at 9 and the name at 10. The length is tested first, so the
    // later accesses stay inside the field.
    const size_t digit = rule.conditionColumn - 1, item = rule.argumentColumn - 1;
    const bool wellFormed = text.size() > item && text[digit - 1] == ' ' && text[digit] >= '0' &&
                            text[digit] <= '9' && text[item - 1] == ' ';
    if (wellFormed && text[item] == ' ') {
      // An item name read back from the inventory file never begins with a blank.
      const std::string tested = ArgumentOf(text);
      const size_t name = tested.find_first_not_of(' ');
      Report(place, Severity::Error, "chkitem-form",
             "CHKITEM takes its item from column " + std::to_string(rule.argumentColumn) +
                 ": this tests " + Quoted(tested) +
                 ", with a blank in front, which no carried item matches",
             name == std::string::npos
                 ? "write CHKITEM " + std::string(1, text[digit]) + " and the item's name"
                 : "write CHKITEM " + std::string(1, text[digit]) + " " + tested.substr(name));
      return;
    }
    if (wellFormed) return;
    // With the condition left out, "CHKITEM lamp" has l in the digit's place and m where the name
    // should start, so it tests "mp". The message shows both parts as they were read.
    const std::string condition(DecodeStatement(text).condition);
    Report(place, Severity::Error, "chkitem-form",
           "CHKITEM takes its condition from column " + std::to_string(rule.conditionColumn) +
               " ('" + condition + "') and its item from column " +
               std::to_string(rule.argumentColumn) + ": this tests '" + ArgumentOf(text) + "'",
           "write CHKITEM 1 name (skip the next line unless carried) or CHKITEM 0 name");
  }

  // The text a statement prints: it must be there and not be END or a block name.
  bool CheckText(const SourceFile& file, size_t statement, size_t text, const std::string& what,
                 const std::string& which) {
    const size_t n = file.fields.size();
    const bool missing = text >= n;
    const std::string& value = missing ? std::string() : file.fields[text].text;
    if (missing || value == "END" || (!value.empty() && value[0] == '@')) {
      Report(PlaceOfField(file, statement), Severity::Error, "item-texts",
             what + " needs its " + (which.empty() ? "" : which + " ") + "text on the next line" +
                 (what == "ITEM" ? "s (one for a new item, one for an item carried)" : "") +
                 (missing ? ": the file ends first"
                          : ": here " + Quoted(value) + " is printed instead"));
      return false;
    }
    CheckScreenText(file, file.fields[text], value, file.fields[text].offset);
    return true;
  }

  // ---- Names across the game ------------------------------------------------------------------

  void CheckItems() {
    // Two stages: the whole game is scanned first, and the tests are judged when the set of given
    // names is complete. An item may be given in one room and tested in another, so a check on the
    // way would report tests whose ITEM had not been met yet.
    std::set<std::string> given;
    // What an item comes back as from the inventory file is what a test finds.
    auto gives = [&](const std::string& item) {
      for (std::string& back : InventoryFieldsOf(item)) given.insert(std::move(back));
    };
    std::vector<std::pair<std::string, Place>> tested;
    // to may be SIZE_MAX for the rest of the file; the loop stops at the last field in any case. A
    // description is read for markers and all else for statements, as markers mean nothing in an
    // action block and statements do not run in a description.
    auto scan = [&](const SourceFile& file, size_t from, size_t to, bool description) {
      for (size_t i = from; i < to && i < file.fields.size(); ++i) {
        const Field& field = file.fields[i];
        if (field.comment) continue;
        const Place place{&file, field.offset};
        if (description) {
          const Marker marker = MarkerOf(field.text);
          if (marker == Marker::Give) gives(MarkerArgument(field.text));
          if (marker == Marker::IfCarried || marker == Marker::IfNotCarried) {
            tested.push_back({MarkerArgument(field.text), place});
          }
          continue;
        }
        const Statement keyword = StatementOf(field.text);
        if (keyword == Statement::Item) gives(ArgumentOf(field.text));
        if (keyword == Statement::CheckItem || keyword == Statement::RemoveItem) {
          tested.push_back({ArgumentOf(field.text), place});
        }
      }
    };
    for (const auto& [id, room] : game.rooms) {
      if (room.file == nullptr) continue;
      if (room.descStart) {
        scan(*room.file, *room.descStart + 1, room.descEnd ? *room.descEnd : SIZE_MAX, true);
      }
      if (room.actionStart) scan(*room.file, *room.actionStart + 1, SIZE_MAX, false);
    }
    if (game.actions != nullptr) scan(*game.actions, 0, SIZE_MAX, false);
    for (const auto& [item, place] : tested) {
      if (given.count(item) != 0) continue;
      // A name that begins with a blank is the statement's form, reported where it stands.
      if (!item.empty() && item[0] == ' ') continue;
      std::string fix;
      size_t best = 3;
      for (const std::string& name : given) {
        // A name that differs in letter case alone has distance 0 and beats the others: "Lamp" for
        // "lamp". Otherwise up to two changes count, and differences of case are among them.
        const size_t distance = Upper(name) == Upper(item) ? 0 : EditDistance(name, item);
        if (distance < best) {
          best = distance;
          fix = "did you mean '" + name + "'?";
        }
      }
      Report(place, Severity::Warning, "never-given",
             "the item '" + item + "' is tested here but no ITEM or %G ever gives it", fix);
    }
  }

  void CheckGlobalActions() {
    if (game.actions == nullptr) return;
    const SourceFile& file = *game.actions;
    CheckLineEnds(file, false);
    CheckEncoding(file, true);
    CheckQuotes(file);
    CheckCommaSplits(file, false);
    CheckBlocks(file, game.globalBlocks);
    // A global block that every room with an action section answers itself.
    std::vector<const Room*> searching;
    for (const auto& [id, room] : game.rooms) {
      if (room.file != nullptr && room.actionStart) searching.push_back(&room);
    }
    for (const Block& block : game.globalBlocks) {
      // A global block can run if at least one of those rooms lacks a block of the same name,
      // since a room's own block is found first. With no such rooms reached stays false for every
      // block, and the message gives that reason instead.
      bool reached = false;
      for (const Room* room : searching) {
        bool own = false;
        for (const Block& local : room->blocks) own |= local.name == block.name;
        reached |= !own;
      }
      if (!reached) {
        Report(PlaceOfField(file, block.field), Severity::Warning, "shadowed",
               searching.empty() ? "no room has an action section: this global block is never "
                                   "searched"
                                 : "every room answers @" + block.name +
                                       " with a block of its own: this one never runs");
      }
    }
  }

  // Saved games shipped with the game: LOAD needs both files, a score it can read and a room.
  void CheckSavedGames() {
    std::set<std::string> names;
    for (const std::string& name : game.saveFileNames) names.insert(Upper(name));
    for (const SourceFile* file : game.savedStates) {
      // rfind gives npos for a path without a slash, and npos + 1 is 0, so the whole name is kept.
      // The four characters cut off below are the dot and the extension; a shorter name must not
      // be in the list.
      const std::string shownName = file->shownPath.substr(file->shownPath.rfind('/') + 1);
      const std::string stem = shownName.substr(0, shownName.size() - 4);
      const Place top{file, 0};
      if (names.count(Upper(stem + ".inv")) == 0) {
        Report(top, Severity::Warning, "no-saves",
               "the saved game " + stem + " has no " + stem +
                   ".inv beside it: LOAD answers \"Savegame not found or corrupt.\"");
      }
      if (file->fields.size() < 2) {
        Report(top, Severity::Warning, "no-saves",
               "the saved game has no room line: LOAD keeps the player where they are");
        continue;
      }
      const ParsedNumber score = ParseNumber(file->fields[0].text);
      if (score.failure != 0 || std::fabs(score.value) > 32767.5) {
        Report(PlaceOfField(*file, 0), Severity::Warning, "no-saves",
               "the saved score " + Quoted(file->fields[0].text) + " is out of range: LOAD fails");
      }
      const std::string& room = file->fields[1].text;
      bool exists = false;
      for (const std::string& id : ExistingIds()) exists |= Upper(id) == Upper(room);
      if (!exists) {
        Report(PlaceOfField(*file, 1), Severity::Warning, "no-saves",
               "the saved game names the room '" + room +
                   "', which has no room file: LOAD answers \"Savegame not found or corrupt.\"");
      }
    }
  }

  // Where names are 8.3 and a full name holds at most 129 characters, counted with a drive and
  // a current directory as short as they come ("C:\\").
  void CheckDosNames() {
    constexpr size_t kLongestFullName = 129;
    const size_t shortestPrefix = 3;
    for (const RoomReference& reference : game.references) {
      const std::string& id = reference.id;
      // For a folder and an identifier of eight characters each, 3 for the drive, 8, 7 for
      // \ROOMS\, 8 and 3 for the extension make 29. As longer identifiers are reported first, a
      // name over 129 takes a folder of more than 108 characters.
      const size_t fullName = shortestPrefix + game.engineFolder.size() +
                              std::string("\\ROOMS\\").size() + id.size() + 3;
      if (id.size() > 8 || id.find('.') != std::string::npos) {
        Report(reference.place, Severity::Warning, "dos-names",
               "the room identifier '" + id +
                   "' is longer than eight characters or holds a dot: under 8.3 file names it "
                   "cannot be opened");
      } else if (fullName > kLongestFullName) {
        Report(reference.place, Severity::Warning, "dos-names",
               "the room file's full name would be longer than 129 characters");
      }
    }
    if (game.engineFolder.size() > 8 || game.engineFolder.find('.') != std::string::npos) {
      Report(game.firstRoomPlace, Severity::Warning, "dos-names",
             "the game folder's name '" + game.engineFolder +
                 "' is longer than eight characters or holds a dot: under 8.3 file names the "
                 "player cannot find the game");
    }
  }

  // Findings reach the reporter in this order: header, act.vex, the rooms, then what takes the
  // whole game into account. Rooms without a file are passed over here and come up in
  // CheckReferences where something names them. The checks do not depend on one another's results.
  void Run() {
    CheckHeader();
    CheckGlobalActions();
    for (const auto& [id, room] : game.rooms) {
      if (room.file != nullptr) CheckRoom(room);
    }
    CheckReferences();
    CheckItems();
    CheckSavedGames();
    CheckDosNames();
  }
};

}  // namespace

// The Levenshtein distance, with a single row of the table in place of all of them. Before round
// i, row[j] is the distance between the first i - 1 characters of a and the first j of b. It takes
// a.size() times b.size() steps and compares letters as they are, so callers upper-case them where
// case must not count.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, which the assignment to row[j - 1] has overwritten by the time
    // it is needed; above saves the next one in the same way.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three ways are a deletion, an insertion and a replacement, which costs nothing for
      // equal letters. For "ab" and "b" the row goes from 0 1 to 1 1 and then to 2 1, so the
      // distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

void RunStaticChecks(const Game& game, Reporter& reporter) {
  Checker checker{game, reporter};
  checker.Run();
}

// Must run after the exploration, as the width of the score on the status line depends on the
// highest score reached there. Everything else comes from the game as loaded.
void RunChecksAfterPlay(const Game& game, const ExplorationResult& explored, Reporter& reporter) {
  // The status line prints a blank and the title from column 1, then "|" + score + "/" +
  // maximum from column 78 - length(score) - length(maximum), each number as NumberToText
  // gives it. The widest score is the one the play can reach; unknown (the score has no limit,
  // the exploration stopped, a SCORE takes points away): the widest a score can be.
  constexpr size_t kWidestNumber = 6;  // "-32768"
  // One SCORE below zero anywhere, even in a block that cannot run, is enough to take the widest
  // number: a negative score can need more characters than the highest one.
  bool takesAway = false;
  for (const SourceFile& file : game.files) {
    for (const Field& field : file.fields) {
      if (!field.comment && StatementOf(field.text) == Statement::Score) {
        takesAway |= ParseNumber(ArgumentOf(field.text)).value < 0;
      }
    }
  }
  const size_t scoreWidth =
      explored.highestScore && !takesAway && *explored.highestScore <= 32767
          ? std::max(NumberToText(int16_t(std::min<long>(*explored.highestScore, 32767))).size(),
                     size_t(2))
          : kWidestNumber;
  const size_t maximumWidth = NumberToText(game.maximumPoints).size();
  // With 3 characters for the score and 4 for the maximum the part starts at column 78 - 3 - 4 =
  // 71. Two numbers of six characters give 66, so the subtraction does not go below zero.
  const size_t scoreColumn = 78 - scoreWidth - maximumWidth;
  for (const auto& [id, room] : game.rooms) {
    // The blank before the title takes column 1, so a title of n characters ends in column n + 1.
    // At score column 71 a title of 69 ends at 70 and fits; with 70 characters its end is covered.
    // The suggestion below gives the same limit, 71 - 2 = 69.
    if (room.file == nullptr || room.title.size() + 1 < scoreColumn) continue;
    Diagnostic d;
    d.place = PlaceOfField(*room.file, room.titleField);
    d.name = "screen";
    d.message = "the title is " + std::to_string(room.title.size()) +
                " characters long: the score part of the status line, from column " +
                std::to_string(scoreColumn) + " with " +
                (scoreWidth == kWidestNumber
                     ? "the widest score"
                     : "a score of at most " + std::to_string(*explored.highestScore)) +
                " and the maximum " + std::to_string(game.maximumPoints) + ", covers its end";
    d.fixIt = "keep the title to " + std::to_string(scoreColumn - 2) + " characters";
    reporter.Report(std::move(d));
  }
}

}  // namespace lorvex::check
