/*
 * Turns a command line into one checking run over one or more game folders and gives back its exit
 * status. RunChecker parses the arguments, picks the stream for the diagnostics and tests that
 * every folder exists before it works on the first. Folders then go through in the order given:
 * with --fix a folder is read, fixed and written first, and after that it is loaded afresh,
 * checked statically and explored. One Reporter and one RunTotals serve all folders, so the
 * summary and the status speak for the whole run.
 */
#include "check/checker.h"

#include <filesystem>
#include <iostream>

#include "check/diagnostics.h"
#include "check/exploration.h"
#include "check/fixes.h"
#include "check/game_model.h"
#include "check/output_text.h"
#include "check/room_map.h"
#include "check/static_checks.h"

#ifndef LORVEX_VERSION
// A build that sets this must give a quoted string: the --version text joins it to its neighbours
// as adjacent literals, so a bare number would not compile.
#define LORVEX_VERSION "unknown"
#endif

namespace lorvex::check {

namespace {

// The defaults in this text are typed by hand and do not follow kDefaultMaxStates or
// kDefaultMaxMemory; change them together.
constexpr std::string_view kUsage =
    "usage: lorvex-check [options] GAME_FOLDER...\n"
    "  -Werror            report warnings as errors\n"
    "  -WNAME, -Wno-NAME  turn the check NAME on or off (see lorvex-check(1))\n"
    "  --format=text|json|sarif\n"
    "                     diagnostics as text, as one JSON object per line, or as a SARIF log\n"
    "  --fix              apply the mechanical fixes in place (line ends, UTF-8, quotes,\n"
    "                     upper case), then report what is left\n"
    "  --fix --dry-run    show the fixes as a unified diff and change nothing\n"
    "  --map              write the room graph in Graphviz DOT\n"
    "  --walkthrough      write the shortest winning input for `lorvex < file`\n"
    "  --max-states N     explore at most N states (default 1000000)\n"
    "  --max-memory MIB   hold at most MIB mebibytes of states and graph (default 256)\n"
    "  --version, --help  the version, this text\n";

struct Options {
  ReportOptions report;
  bool map = false;
  bool walkthrough = false;
  bool fix = false;
  bool dryRun = false;
  bool help = false;
  bool version = false;
  long maxStates = kDefaultMaxStates;
  // The constant is in bytes and the option in MiB, so 20 bits are shifted off here and put back
  // in CheckGame.
  long maxMemoryMiB = long(kDefaultMaxMemory >> 20);
  std::vector<std::string> folders;
};

// The output format asked for, looked for before the rest so that even a usage problem is
// reported in it.
OutputFormat FormatAskedFor(const std::vector<std::string>& arguments) {
  // The last known format wins, as in ParseOptions, and an unknown one is passed over.
  // ParseOptions stops at its first problem, so for "--bogus --format=json" its own options would
  // still say text.
  OutputFormat format = OutputFormat::Text;
  for (const std::string& argument : arguments) {
    if (argument == "--format=json") format = OutputFormat::Json;
    if (argument == "--format=sarif") format = OutputFormat::Sarif;
    if (argument == "--format=text") format = OutputFormat::Text;
  }
  return format;
}

// The whole number of at least 1 an option takes, as "--name N" or "--name=N".
bool TakeCount(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               long& count, std::string& problem) {
  // The caller has already matched either the bare name or the name with "=", which keeps the
  // substr below in range: for "--max-states=50" the name has 12 characters and substr(13) gives
  // "50".
  std::string value;
  if (arguments[i] == name) {
    if (i + 1 >= arguments.size()) {
      problem = name + " needs a number";
      return false;
    }
    // Moves the caller's own loop index, so that the number is not read again as a folder name.
    value = arguments[++i];
  } else {
    value = arguments[i].substr(name.size() + 1);
  }
  try {
    size_t used = 0;
    // stol stops quietly at the first character that is no digit: "12x" gives 12 with used at 2
    // against a size of 3, and is refused. Empty and out-of-range values make stol throw, so they
    // end in the same message.
    count = std::stol(value, &used);
    if (used != value.size() || count < 1) throw std::invalid_argument(value);
  } catch (const std::exception&) {
    problem = name + " needs a whole number of at least 1, not '" + value + "'";
    return false;
  }
  return true;
}

// Parses the arguments; false with a message for a usage problem.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options,
                  std::string& problem) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Has to come before the general -W branch, which would look up "error" as the name of a
    // check.
    if (argument == "-Werror") {
      options.report.warningsAsErrors = true;
    } else if (argument.rfind("-Wno-", 0) == 0 ||
               (argument.rfind("-W", 0) == 0 && argument.size() > 2)) {
      const bool off = argument.rfind("-Wno-", 0) == 0;
      const std::string name = argument.substr(off ? 5 : 2);
      // The name goes into one set and out of the other, so the later option wins: after "-WNAME
      // -Wno-NAME" it stands only in disabled.
      if (!IsKnownCheck(name)) {
        problem = "unknown check '" + name + "'";
        return false;
      }
      (off ? options.report.disabled : options.report.enabled).insert(name);
      (off ? options.report.enabled : options.report.disabled).erase(name);
    } else if (argument == "--format=text") {
      options.report.format = OutputFormat::Text;
    } else if (argument == "--format=json") {
      options.report.format = OutputFormat::Json;
    } else if (argument == "--format=sarif") {
      options.report.format = OutputFormat::Sarif;
    } else if (argument.rfind("--format=", 0) == 0) {
      problem = "unknown format '" + argument.substr(9) + "': text, json or sarif";
      return false;
    } else if (argument == "--map") {
      options.map = true;
    } else if (argument == "--walkthrough") {
      options.walkthrough = true;
    } else if (argument == "--fix") {
      options.fix = true;
    } else if (argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "--max-states" || argument.rfind("--max-states=", 0) == 0) {
      if (!TakeCount(arguments, i, "--max-states", options.maxStates, problem)) return false;
    } else if (argument == "--max-memory" || argument.rfind("--max-memory=", 0) == 0) {
      if (!TakeCount(arguments, i, "--max-memory", options.maxMemoryMiB, problem)) return false;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      problem = "unknown option '" + argument + "'";
      return false;
    } else {
      // An empty argument and a lone "-" also land here; RunChecker then tests them as folders
      // like the rest.
      options.folders.push_back(argument);
    }
  }
  // Help and version need no folder and skip the rules on combinations, but an unknown option
  // anywhere on the line has already failed above.
  if (options.help || options.version) return true;
  if (options.folders.empty()) {
    problem = "no game folder given";
    return false;
  }
  if (options.map && options.walkthrough) {
    problem = "--map and --walkthrough each write their own output: give one of them";
    return false;
  }
  if (options.dryRun && !options.fix) {
    problem = "--dry-run goes with --fix";
    return false;
  }
  if (options.fix && (options.map || options.walkthrough)) {
    problem = "--fix checks the game again after fixing it: give --map or --walkthrough alone";
    return false;
  }
  return true;
}

// The fixes of one game folder: the game is read and checked on its own, and its fixes are
// written (or, for a dry run, shown as a diff on out). Gives false when a file could not be
// written.
bool FixFolder(const std::string& folder, const Options& options, Reporter& reporter,
               std::ostream& out, std::ostream& report, bool outIsTerminal) {
  // The findings of this pass go to a Reporter of their own that is never flushed. They serve only
  // to plan the fixes; CheckFolder reports what is left, so nothing is shown or counted twice.
  ReportOptions quiet = options.report;
  quiet.warningsAsErrors = false;
  Reporter found(quiet);
  Game game;
  LoadGame(folder, game, found);
  RunStaticChecks(game, found);
  const std::vector<FileFix> fixes = PlanFixes(found.TakePending());
  bool written = true;
  for (const FileFix& fix : fixes) {
    const std::string& path = fix.file->shownPath;
    if (options.dryRun) {
      // A dry run leaves the result true and the files as they were, so the check that follows
      // still sees the unfixed game.
      out << UnifiedDiff(path, fix.file->bytes, fix.fixed, outIsTerminal);
      continue;
    }
    std::string problem;
    if (!ReplaceFile(path, fix.file->bytes, fix.fixed, problem)) {
      reporter.Notice(report, "fix-failed", Severity::Error, problem, path);
      // One failed file does not stop the others; the false result later sets the run's status to
      // kExitFixFailed.
      written = false;
      continue;
    }
    std::string checks;
    for (const std::string& check : fix.checks) checks += (checks.empty() ? "" : ", ") + check;
    std::string message = "fixed " + std::to_string(fix.changes) + " " +
                          (fix.changes == 1 ? "diagnostic" : "diagnostics") + " (" + checks + ")";
    if (fix.leftOut > 0) {
      message += "; " + std::to_string(fix.leftOut) + " more after another run of " +
                 "lorvex-check --fix " + ShellWord(folder);
    }
    reporter.Notice(report, "fixed", Severity::Note, message, path);
  }
  return written;
}

// Filled by CheckGame across all folders: the counts add up, and the flags once true stay true.
struct RunTotals {
  long files = 0;
  long states = 0;
  bool limitHit = false;
  bool walkthroughWritten = false;
};

// The game belongs to the caller because the diagnostics gathered here point into it and are
// flushed only after this returns. The order matters: the last checks need the result of the
// exploration.
void CheckGame(const std::string& folder, Game& game, const Options& options, Reporter& reporter,
               std::ostream& out, std::ostream& report, RunTotals& totals) {
  LoadGame(folder, game, reporter);
  for (const SourceFile& file : game.files) {
    // An entry with neither bytes nor fields adds nothing to the number of files in the summary.
    totals.files += file.bytes.empty() && file.fields.empty() ? 0 : 1;
  }
  RunStaticChecks(game, reporter);
  ExplorationLimits limits;
  limits.maxStates = options.maxStates;
  limits.maxMemory = size_t(options.maxMemoryMiB) << 20;
  const ExplorationResult explored = Explore(game, reporter, limits);
  RunChecksAfterPlay(game, explored, reporter);
  totals.states += explored.states;
  // A dropped graph counts as a limit too, since either way the exploration is not complete.
  totals.limitHit |= explored.limitHit || explored.graphDropped;
  if (options.map) WriteRoomMap(game, out);
  // Only the first walkthrough found is written. Later folders are still checked in full, but get
  // neither a walkthrough nor the error for lacking one.
  if (!options.walkthrough || totals.walkthroughWritten) return;
  // A file with LF line ends was read as if it had CR LF: the player, which reads it as it is,
  // would not play the walkthrough found.
  bool lineFeedsAlone = false;
  for (const SourceFile& file : game.files) lineFeedsAlone |= file.bareLineFeeds > 0;
  if (lineFeedsAlone) {
    reporter.Notice(report, "no-walkthrough", Severity::Error,
                    "no walkthrough while files have LF line ends (the player reads them as they "
                    "are): convert them first with lorvex-check --fix " +
                        ShellWord(folder),
                    folder);
  } else if (!explored.walkthrough.empty()) {
    for (const std::string& line : explored.walkthrough) out << line << "\n";
    totals.walkthroughWritten = true;
  } else {
    reporter.Notice(report, "no-walkthrough", Severity::Error, "no winning walkthrough was found",
                    folder);
  }
}

// Checks one game folder: its files, its play, and the map or walkthrough asked for. The
// diagnostics are written before the game they point into goes.
void CheckFolder(const std::string& folder, const Options& options, Reporter& reporter,
                 std::ostream& out, std::ostream& report, RunTotals& totals) {
  Game game;
  CheckGame(folder, game, options, reporter, out, report, totals);
  reporter.Flush(report);
}

}  // namespace

// Works from the raw arguments because the caller has no parsed options to hand over. Text goes to
// err, while JSON and SARIF go to out, where their reader expects them.
void ReportFailure(const std::vector<std::string>& arguments, const std::string& message,
                   std::ostream& out, std::ostream& err) {
  const OutputFormat format = FormatAskedFor(arguments);
  WriteRunFailure(format == OutputFormat::Text ? err : out, format, "failure", message, kExitUsage);
}

int RunChecker(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool outIsTerminal) {
  Options options;
  std::string problem;
  if (!ParseOptions(arguments, options, problem)) {
    const OutputFormat format = FormatAskedFor(arguments);
    WriteRunFailure(format == OutputFormat::Text ? err : out, format, "usage", problem, kExitUsage);
    // The usage text follows only in the text format; after a JSON or SARIF record it would spoil
    // the output for a parser.
    if (format == OutputFormat::Text) err << kUsage;
    return kExitUsage;
  }
  // In the JSON form these too are records, so that every line read is one.
  const bool json = options.report.format == OutputFormat::Json;
  // Help wins when --version is given too. SARIF has no form of its own for either, so it gets the
  // plain text.
  if (options.help) {
    out << (json ? "{\"kind\":\"help\",\"text\":" + JsonText(kUsage) + "}\n" : std::string(kUsage));
    return kExitClean;
  }
  if (options.version) {
    out << (json ? "{\"kind\":\"version\",\"version\":" + JsonText(LORVEX_VERSION) + "}\n"
                 : "lorvex-check " LORVEX_VERSION "\n");
    return kExitClean;
  }
  // A map, walkthrough or diff takes out for itself and the diagnostics move to err, so
  // redirecting out to a file catches just the one.
  const bool ownOutput = options.map || options.walkthrough || options.dryRun;
  std::ostream& report = ownOutput ? err : out;
  // All folders are tested before any is fixed: a mistyped last name must not leave the earlier
  // games already rewritten. With the error_code form, a path that cannot be examined counts as no
  // folder instead of throwing.
  for (const std::string& folder : options.folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      WriteRunFailure(options.report.format == OutputFormat::Text ? err : report,
                      options.report.format, "usage", "'" + folder + "' is not a folder",
                      kExitUsage);
      return kExitUsage;
    }
  }
  options.report.colour =
      outIsTerminal && !ownOutput && options.report.format == OutputFormat::Text;
  Reporter reporter(options.report);
  RunTotals totals;
  bool fixesWritten = true;
  for (const std::string& folder : options.folders) {
    if (options.fix) {
      // The &= calls FixFolder even after an earlier failure, where && would skip it. It must run
      // before CheckFolder, which reads the files again from disk.
      fixesWritten &= FixFolder(folder, options, reporter, out, report, outIsTerminal);
    }
    CheckFolder(folder, options, reporter, out, report, totals);
  }
  // The gravest outcome decides: a fix that could not be written, then errors or a missing
  // walkthrough, then a limit. A run with both errors and a limit hit therefore ends with
  // kExitErrors.
  int status = kExitClean;
  if (!fixesWritten) {
    status = kExitFixFailed;
  } else if (reporter.errors() > 0 || (options.walkthrough && !totals.walkthroughWritten)) {
    status = kExitErrors;
  } else if (totals.limitHit) {
    status = kExitLimit;
  }
  reporter.WriteSummary(report, totals.files, totals.states, totals.limitHit, status);
  return status;
}

}  // namespace lorvex::check
