// Diagnostics of the authors' checker: one problem at a file's line and column, with its related
// places, an optional fix-it hint, a severity and the stable name of the check that found it.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex::check {

struct SourceFile;

enum class Severity { Note, Warning, Error };

// A place in a file: the byte offset of what is pointed at. A place without a file points at
// the game folder as a whole.
struct Place {
  const SourceFile* file = nullptr;
  uint64_t offset = 0;
};

struct RelatedNote {
  Place place;
  std::string message;
};

// One change of a file's bytes, as --fix applies it: the bytes from offset on, length of them,
// become replacement.
struct Edit {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string replacement;
};

struct Diagnostic {
  Place place;
  Severity severity = Severity::Warning;
  std::string name;  // the check's stable name
  std::string message;
  std::vector<RelatedNote> notes;
  std::string fixIt;  // a hint such as "write @OPEN DOOR"; empty when none is clear
  // The fix-it as changes of the diagnostic's file, when it is mechanical and safe: --fix applies
  // them and SARIF carries them as the result's fix.
  std::vector<Edit> edits;
};

// Every check: its stable name, a one-line summary of what it finds and whether it runs unasked
// (the severity belongs to each report, not to the check).
struct CheckInfo {
  std::string_view name;
  std::string_view summary;
  bool onByDefault = true;
};
const std::vector<CheckInfo>& AllChecks();
bool IsKnownCheck(std::string_view name);

enum class OutputFormat { Text, Json, Sarif };

struct ReportOptions {
  OutputFormat format = OutputFormat::Text;
  bool colour = false;
  bool warningsAsErrors = false;
  std::set<std::string> enabled;   // -WNAME
  std::set<std::string> disabled;  // -Wno-NAME
};

// Collects the diagnostics of one run, drops repeats (one report per check and place) and
// writes them out in the chosen form.
class Reporter {
 public:
  explicit Reporter(ReportOptions options) : options_(std::move(options)) {}

  bool Wants(std::string_view name) const;
  void Report(Diagnostic diagnostic);

  // Writes every diagnostic collected so far, in file order, and forgets them. SARIF keeps them
  // for the one log that WriteSummary writes.
  void Flush(std::ostream& out);
  // The diagnostics collected so far, taken out unwritten (for --fix, which reports the game as
  // it is after the fixes). The counts stay.
  std::vector<Diagnostic> TakePending();
  // A message of the run itself (what --fix did, a walkthrough not found), as a line of its own:
  // "lorvex-check: " and the text, a JSON record of its kind, or a SARIF notification.
  void Notice(std::ostream& out, std::string_view kind, Severity severity,
              const std::string& message, const std::string& path = "");
  void WriteSummary(std::ostream& out, long filesRead, long statesExplored, bool stateLimitHit,
                    int exitStatus);

  OutputFormat format() const { return options_.format; }
  long errors() const { return errors_; }
  long warnings() const { return warnings_; }

 private:
  void WriteText(std::ostream& out, const Diagnostic& diagnostic);
  void WriteJson(std::ostream& out, const Diagnostic& diagnostic);

  ReportOptions options_;
  std::vector<Diagnostic> pending_;
  std::vector<std::string> sarifResults_;        // each result as its JSON object
  std::vector<std::string> sarifNotifications_;  // each notification as its JSON object
  std::set<std::tuple<const SourceFile*, uint64_t, std::string>> seen_;
  long errors_ = 0;
  long warnings_ = 0;
};

// A run that ends before any game is checked (a usage problem, a failure of the program), in
// the chosen form: a line on its own, a JSON record, or a SARIF log of no results whose
// invocation failed.
void WriteRunFailure(std::ostream& out, OutputFormat format, std::string_view kind,
                     const std::string& message, int exitStatus);

std::string_view SeverityWord(Severity severity);

// A file name as the text output prints it: valid UTF-8 stays, control bytes and bytes that are
// not UTF-8 become "?", so that no name can drive the terminal.
std::string ShownName(std::string_view name);

// A game text in a message: in single quotes, cut after 60 characters.
std::string QuotedText(std::string_view text);

}  // namespace lorvex::check
