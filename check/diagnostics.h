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

struct Diagnostic {
  Place place;
  Severity severity = Severity::Warning;
  std::string name;  // the check's stable name
  std::string message;
  std::vector<RelatedNote> notes;
  std::string fixIt;  // a hint such as "write @OPEN DOOR"; empty when none is clear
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

enum class OutputFormat { Text, Json };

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

  // Writes every diagnostic collected so far, in file order, and forgets them.
  void Flush(std::ostream& out);
  void WriteSummary(std::ostream& out, long filesRead, long statesExplored, bool stateLimitHit);

  long errors() const { return errors_; }
  long warnings() const { return warnings_; }

 private:
  void WriteText(std::ostream& out, const Diagnostic& diagnostic);
  void WriteJson(std::ostream& out, const Diagnostic& diagnostic);

  ReportOptions options_;
  std::vector<Diagnostic> pending_;
  std::set<std::tuple<const SourceFile*, uint64_t, std::string>> seen_;
  long errors_ = 0;
  long warnings_ = 0;
};

}  // namespace lorvex::check
