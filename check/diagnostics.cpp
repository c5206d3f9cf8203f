/*
 * Collects the checker's findings and writes them as text, JSON records or a SARIF log. Report
 * filters each finding by the options and by what was already seen, counts it and queues it; Flush
 * sorts the queue by path and offset and writes it or, for SARIF, turns it into strings that wait
 * for WriteSummary. In SARIF form WriteSummary therefore has to come after the last Flush and
 * Notice, or their results do not appear in its log. A queued finding only points at its source
 * file, so that file must live until the finding is flushed.
 */
#include "check/diagnostics.h"

#include <algorithm>
#include <tuple>

#include "check/game_model.h"
#include "check/output_text.h"
#include "check/sarif_log.h"
#include "host/code_page.h"

namespace lorvex::check {

// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid. Wants and IsKnownCheck compare names with it exactly: a check renamed here must be
// renamed in the reports that use it and in the options, or its default no longer applies.
const std::vector<CheckInfo>& AllChecks() {
  static const std::vector<CheckInfo> checks = {
      {"unreadable", "a file the player needs cannot be read: missing, a link, not a plain file"},
      {"header", "the header's signature, its five fields, the maximum points"},
      {"lf-line-end", "lines ended by LF alone, which join fields"},
      {"missing-room", "a room named by the header, %P or GOTO without a room file"},
      {"no-act", "rooms with an action section in a game without act.vex"},
      {"comma-split", "an unquoted comma that cuts a text in two fields"},
      {"untypable-action", "a block name that no typed command reaches"},
      {"run-on", "a block without END that runs into the next block"},
      {"end-case", "END written in lower or mixed case"},
      {"skip-target", "a one-field skip that lands on a comment, END or a block name"},
      {"chkitem-form", "CHKITEM not written as CHKITEM d name"},
      {"never-given", "an item tested but never given"},
      {"text-as-statement", "a text that will be run as a statement"},
      {"item-texts", "ITEM or RMITEM without its text fields"},
      {"no-win", "no sequence of commands from the start reaches a WIN"},
      {"dead-end", "a command after which the game can no longer be won"},
      {"stuck", "a reachable state where no command changes anything"},
      {"endless-move", "descriptions that send the player on by %P for ever"},
      {"walkthrough",
       "a win no player can be given: a folder name the game prompt refuses, or a "
       "walkthrough the player does not win (a fault of the checker itself)"},
      {"exploration-limit",
       "the state or memory limit was reached: what holds only within what "
       "was explored"},
      {"score", "a score without limit, a maximum that cannot be reached or is exceeded"},
      {"encoding", "byte-order marks, UTF-8 text, control bytes, NUL, 0x1A inside a file"},
      {"quote", "unterminated quotes, text after a closing quote, a quote across lines"},
      {"description", "a room without &DESC or %H, fields that are never shown"},
      {"marker", "a marker without its separator, lower-case markers"},
      {"no-action", "a room without [ACTION]: act.vex is never searched there"},
      {"shadowed", "a block hidden by an earlier one, a block before [ACTION], an unused block"},
      {"unreachable-statement", "statements after an unguarded GOTO, WIN or LOSE"},
      {"item-name", "an item name that does not come back the same from the inventory file"},
      {"screen", "texts longer than 80 columns, descriptions taller than the window"},
      {"unused-room", "a room file that nothing names"},
      {"stray-file", "files whose names clash by letter case"},
      {"never-shown", "a conditional that goes the same way in every reachable visit"},
      {"argument", "SCORE ten, SCORE 0.5, GOTO with two blanks"},
      {"give-again", "%G without a %I guard gives the item again on every LOOK"},
      {"no-saves", "no SAVES folder, or saved games that cannot be loaded"},
      {"action-8bit", "non-ASCII letters in block names, names over 255 characters"},
      {"dos-names", "identifiers that break the 8.3 rule or the 129-character limit", false},
  };
  return checks;
}

std::string ShownName(std::string_view name) {
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const size_t length = Utf8SequenceLength(name.substr(i));
    if (length == 0 || c < 0x20 || c == 0x7F) {
      shown += '?';
      ++i;
      continue;
    }
    shown.append(name.substr(i, length));
    i += length;
  }
  return shown;
}

// Counts bytes, not characters: a text of 60 bytes is shown whole, one of 61 is cut to 60 and gets
// "..." inside the quotes.
std::string QuotedText(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

bool IsKnownCheck(std::string_view name) {
  for (const CheckInfo& check : AllChecks()) {
    if (check.name == name) return true;
  }
  return false;
}

// Disabling wins over enabling when a name is in both sets, and either wins over the table's
// default.
bool Reporter::Wants(std::string_view name) const {
  const std::string key(name);
  if (options_.disabled.count(key) != 0) return false;
  if (options_.enabled.count(key) != 0) return true;
  for (const CheckInfo& check : AllChecks()) {
    if (check.name == name) return check.onByDefault;
  }
  // A name that is not in the table is reported rather than lost.
  return true;
}

// The filter comes first, so an unwanted finding neither counts nor marks its place as seen.
// Neither Flush nor TakePending empties seen_: a repeat is dropped even after the first report has
// left the queue. The key holds the file's address, so the same file loaded again as another
// object counts as a new place.
void Reporter::Report(Diagnostic diagnostic) {
  if (!Wants(diagnostic.name)) return;
  // One report per check and place.
  if (!seen_.insert({diagnostic.place.file, diagnostic.place.offset, diagnostic.name}).second) {
    return;
  }
  // Raised before the counting below, so that the summary agrees with what is printed: three such
  // warnings count as 3 errors and 0 warnings. Notes are not raised and not counted.
  if (options_.warningsAsErrors && diagnostic.severity == Severity::Warning) {
    diagnostic.severity = Severity::Error;
  }
  if (diagnostic.severity == Severity::Error) ++errors_;
  if (diagnostic.severity == Severity::Warning) ++warnings_;
  pending_.push_back(std::move(diagnostic));
}

// These words also go into the JSON records, so changing one changes that output for programs that
// read it.
std::string_view SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      return "error";
  }
  return "";
}

namespace {

// ANSI sequences for bold cyan, magenta and red; WriteText ends each with its reset sequence.
std::string_view SeverityColour(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "\033[1;36m";
    case Severity::Warning:
      return "\033[1;35m";
    case Severity::Error:
      return "\033[1;31m";
  }
  return "";
}

// A line of a game file as the screen shows it, tabs opened up so that a caret lines up.
std::string ShownLine(std::string_view line) {
  // Tabs are opened up on the raw bytes and the code page is converted last, because the column
  // counts bytes and one byte may become several in UTF-8.
  std::string expanded;
  int column = 1;
  for (char c : line) {
    if (c == '\t') {
      // Tab stops stand every 8 columns and a tab gives at least one blank. In "AB", tab, "C" the
      // tab begins at column 3 and adds six blanks, so C lands in column 9.
      do {
        expanded += ' ';
        ++column;
      } while ((column - 1) % 8 != 0);
    } else {
      expanded += c;
      ++column;
    }
  }
  return CodePageToUtf8(expanded);
}

// For text in the game's code page only. Text that is UTF-8 already would be converted twice, each
// byte of a longer character becoming a character of its own; Notice passes its message straight
// to JsonText.
void WriteJsonString(std::ostream& out, std::string_view bytes) {
  // File text is shown through the code page, so every byte becomes a character.
  out << JsonText(CodePageToUtf8(bytes));
}

// A place without a file sorts under the empty path, ahead of all named files. Findings at the
// same path and offset compare equal, and the stable sort leaves them in the order they were
// reported.
bool Earlier(const Diagnostic& a, const Diagnostic& b) {
  const std::string pathA = a.place.file ? a.place.file->shownPath : "";
  const std::string pathB = b.place.file ? b.place.file->shownPath : "";
  return std::tie(pathA, a.place.offset) < std::tie(pathB, b.place.offset);
}

}  // namespace

void Reporter::WriteText(std::ostream& out, const Diagnostic& diagnostic) {
  // Writes one message with its place and, if asked, the source line with a caret under it. A
  // folder has no line to show, so it turns showSource off; a place without a file gets no prefix
  // at all, and a file without bytes gets no source line.
  auto writePlace = [&](const Place& place, Severity severity, const std::string& message,
                        const std::string& name, bool showSource) {
    const std::string bold = options_.colour ? "\033[1m" : "";
    const std::string reset = options_.colour ? "\033[0m" : "";
    out << bold;
    LineColumn where;
    if (place.file != nullptr && place.file->isFolder) {
      out << ShownName(place.file->shownPath) << ": ";
      showSource = false;
    } else if (place.file != nullptr) {
      where = place.file->PlaceOf(place.offset);
      out << ShownName(place.file->shownPath) << ':' << where.line << ':' << where.column << ": ";
    }
    out << reset << (options_.colour ? std::string(SeverityColour(severity)) : "")
        << SeverityWord(severity) << ':' << reset << ' ' << CodePageToUtf8(message);
    if (!name.empty()) out << " [" << name << ']';
    out << '\n';
    if (showSource && place.file != nullptr && !place.file->bytes.empty()) {
      out << "  " << ShownLine(place.file->LineText(where.line)) << '\n';
      // The same two blanks stand before the source line, so column 1 puts the caret under its
      // first character.
      out << "  " << std::string(size_t(where.column - 1), ' ')
          << (options_.colour ? "\033[1;32m^\033[0m" : "^") << '\n';
    }
  };
  writePlace(diagnostic.place, diagnostic.severity, diagnostic.message, diagnostic.name, true);
  // The hint is written as a note at the same place, without the check's name and without a second
  // copy of the line.
  if (!diagnostic.fixIt.empty()) {
    writePlace(diagnostic.place, Severity::Note, "fix: " + diagnostic.fixIt, "", false);
  }
  for (const RelatedNote& note : diagnostic.notes) {
    // A note at the diagnostic's own place needs no second copy of the line.
    const bool samePlace =
        note.place.file == diagnostic.place.file && note.place.offset == diagnostic.place.offset;
    writePlace(note.place, Severity::Note, note.message, "", !samePlace);
  }
}

// Writes one object on one line. "fixit" is left out when there is no hint, while "notes" is
// always there, if only as an empty array. The edits are not written in this form.
void Reporter::WriteJson(std::ostream& out, const Diagnostic& diagnostic) {
  auto writePlaceFields = [&](const Place& place) {
    out << "\"file\":" << JsonPath(place.file ? place.file->shownPath : "");
    // A place that stands for a folder has no line: 0 and 0.
    const LineColumn where = place.file == nullptr  ? LineColumn{}
                             : place.file->isFolder ? LineColumn{0, 0}
                                                    : place.file->PlaceOf(place.offset);
    out << ",\"line\":" << where.line << ",\"column\":" << where.column;
  };
  out << '{';
  writePlaceFields(diagnostic.place);
  out << ",\"severity\":\"" << SeverityWord(diagnostic.severity) << "\",\"name\":";
  WriteJsonString(out, diagnostic.name);
  out << ",\"message\":";
  WriteJsonString(out, diagnostic.message);
  if (!diagnostic.fixIt.empty()) {
    out << ",\"fixit\":";
    WriteJsonString(out, diagnostic.fixIt);
  }
  out << ",\"notes\":[";
  for (size_t i = 0; i < diagnostic.notes.size(); ++i) {
    out << (i ? "," : "") << '{';
    writePlaceFields(diagnostic.notes[i].place);
    out << ",\"message\":";
    WriteJsonString(out, diagnostic.notes[i].message);
    out << '}';
  }
  out << "],\"kind\":\"diagnostic\"}\n";
}

// Sorts only what was queued since the last call, so findings of separate calls are not merged
// into one order. SARIF results become strings here and no longer need their source files
// afterwards.
void Reporter::Flush(std::ostream& out) {
  std::stable_sort(pending_.begin(), pending_.end(), Earlier);
  for (const Diagnostic& diagnostic : pending_) {
    switch (options_.format) {
      case OutputFormat::Json:
        WriteJson(out, diagnostic);
        break;
      case OutputFormat::Sarif:
        sarifResults_.push_back(SarifResult(diagnostic));
        break;
      case OutputFormat::Text:
        WriteText(out, diagnostic);
        break;
    }
  }
  pending_.clear();
}

std::vector<Diagnostic> Reporter::TakePending() {
  std::stable_sort(pending_.begin(), pending_.end(), Earlier);
  std::vector<Diagnostic> taken = std::move(pending_);
  // A moved-from vector has no promised content, so it is emptied explicitly before Report uses it
  // again.
  pending_.clear();
  return taken;
}

// Written at once, or kept for the log in SARIF form, and never queued with the diagnostics. It
// does not touch the counts: a notice of severity Error leaves errors() as it was.
void Reporter::Notice(std::ostream& out, std::string_view kind, Severity severity,
                      const std::string& message, const std::string& path) {
  switch (options_.format) {
    case OutputFormat::Json:
      out << "{\"kind\":" << JsonText(kind) << ",\"severity\":\"" << SeverityWord(severity)
          << "\",\"file\":" << JsonPath(path) << ",\"message\":" << JsonText(message) << "}\n";
      break;
    case OutputFormat::Sarif:
      sarifNotifications_.push_back(SarifNotification(severity, message, path));
      break;
    case OutputFormat::Text:
      out << "lorvex-check: " << (path.empty() ? "" : ShownName(path) + ": ") << message << '\n';
      break;
  }
}

// Needs no Reporter. The exit status goes into the JSON record itself, and the SARIF form writes a
// complete log at once with the failure as its one notification.
void WriteRunFailure(std::ostream& out, OutputFormat format, std::string_view kind,
                     const std::string& message, int exitStatus) {
  switch (format) {
    case OutputFormat::Json:
      out << "{\"kind\":" << JsonText(kind)
          << ",\"severity\":\"error\",\"message\":" << JsonText(message)
          << ",\"exit_status\":" << exitStatus << "}\n";
      break;
    case OutputFormat::Sarif:
      WriteSarifLog(out, {}, {SarifNotification(Severity::Error, message, "")}, exitStatus);
      break;
    case OutputFormat::Text:
      out << "lorvex-check: " << ShownName(message) << '\n';
      break;
  }
}

void Reporter::WriteSummary(std::ostream& out, long filesRead, long statesExplored,
                            bool stateLimitHit, int exitStatus) {
  // Only 1 takes the singular: "1 error", but "0 errors" and "2 errors".
  auto plural = [](long n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  if (options_.format == OutputFormat::Json) {
    out << "{\"summary\":true,\"errors\":" << errors_ << ",\"warnings\":" << warnings_
        << ",\"files\":" << filesRead << ",\"states\":" << statesExplored
        << ",\"state_limit_hit\":" << (stateLimitHit ? "true" : "false")
        << ",\"exit_status\":" << exitStatus << ",\"kind\":\"summary\"}\n";
    return;
  }
  if (options_.format == OutputFormat::Sarif) {
    WriteSarifLog(out, sarifResults_, sarifNotifications_, exitStatus);
    // Emptied once written, so that a later summary would not repeat them.
    sarifResults_.clear();
    sarifNotifications_.clear();
    return;
  }
  out << plural(errors_, "error") << ", " << plural(warnings_, "warning") << "; "
      << plural(filesRead, "file") << " read, " << plural(statesExplored, "state") << " explored";
  if (stateLimitHit) out << " (stopped at a limit: see the exploration-limit note)";
  out << '\n';
}

}  // namespace lorvex::check
