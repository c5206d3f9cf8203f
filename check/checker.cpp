#include "check/checker.h"

#include <filesystem>
#include <iostream>

#include "check/diagnostics.h"
#include "check/exploration.h"
#include "check/game_model.h"
#include "check/room_map.h"
#include "check/static_checks.h"

namespace lorvex::check {

namespace {

constexpr std::string_view kUsage =
    "usage: lorvex-check [options] GAME_FOLDER...\n"
    "  -Werror            report warnings as errors\n"
    "  -WNAME, -Wno-NAME  turn the check NAME on or off (see lorvex-check(1))\n"
    "  --format=text|json diagnostics as text or as one JSON object per line\n"
    "  --map              write the room graph in Graphviz DOT\n"
    "  --walkthrough      write the shortest winning input for `lorvex < file`\n"
    "  --max-states N     explore at most N states (default 1000000)\n"
    "  --max-memory MIB   hold at most MIB mebibytes of states and graph (default 256)\n";

struct Options {
  ReportOptions report;
  bool map = false;
  bool walkthrough = false;
  long maxStates = kDefaultMaxStates;
  long maxMemoryMiB = long(kDefaultMaxMemory >> 20);
  std::vector<std::string> folders;
};

// The whole number of at least 1 an option takes, as "--name N" or "--name=N".
bool TakeCount(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
               long& count, std::string& problem) {
  std::string value;
  if (arguments[i] == name) {
    if (i + 1 >= arguments.size()) {
      problem = name + " needs a number";
      return false;
    }
    value = arguments[++i];
  } else {
    value = arguments[i].substr(name.size() + 1);
  }
  try {
    size_t used = 0;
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
    if (argument == "-Werror") {
      options.report.warningsAsErrors = true;
    } else if (argument.rfind("-Wno-", 0) == 0 ||
               (argument.rfind("-W", 0) == 0 && argument.size() > 2)) {
      const bool off = argument.rfind("-Wno-", 0) == 0;
      const std::string name = argument.substr(off ? 5 : 2);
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
    } else if (argument == "--map") {
      options.map = true;
    } else if (argument == "--walkthrough") {
      options.walkthrough = true;
    } else if (argument == "--max-states" || argument.rfind("--max-states=", 0) == 0) {
      if (!TakeCount(arguments, i, "--max-states", options.maxStates, problem)) return false;
    } else if (argument == "--max-memory" || argument.rfind("--max-memory=", 0) == 0) {
      if (!TakeCount(arguments, i, "--max-memory", options.maxMemoryMiB, problem)) return false;
    } else if (argument == "--help" || argument == "-h") {
      problem = "";
      return false;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      problem = "unknown option '" + argument + "'";
      return false;
    } else {
      options.folders.push_back(argument);
    }
  }
  if (options.folders.empty()) {
    problem = "no game folder given";
    return false;
  }
  if (options.map && options.walkthrough) {
    problem = "--map and --walkthrough each write their own output: give one of them";
    return false;
  }
  return true;
}

}  // namespace

int RunChecker(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool outIsTerminal) {
  Options options;
  std::string problem;
  if (!ParseOptions(arguments, options, problem)) {
    if (!problem.empty()) err << "lorvex-check: " << problem << "\n";
    err << kUsage;
    return problem.empty() ? kExitClean : kExitUsage;
  }
  for (const std::string& folder : options.folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      err << "lorvex-check: '" << folder << "' is not a folder\n";
      return kExitUsage;
    }
  }
  const bool ownOutput = options.map || options.walkthrough;
  std::ostream& report = ownOutput ? err : out;
  options.report.colour =
      outIsTerminal && !ownOutput && options.report.format == OutputFormat::Text;
  Reporter reporter(options.report);
  long files = 0, states = 0;
  bool limitHit = false;
  bool walkthroughWritten = false;
  for (const std::string& folder : options.folders) {
    Game game;
    LoadGame(folder, game, reporter);
    for (const SourceFile& file : game.files)
      files += file.bytes.empty() && file.fields.empty() ? 0 : 1;
    RunStaticChecks(game, reporter);
    ExplorationLimits limits;
    limits.maxStates = options.maxStates;
    limits.maxMemory = size_t(options.maxMemoryMiB) << 20;
    const ExplorationResult explored = Explore(game, reporter, limits);
    states += explored.states;
    limitHit |= explored.limitHit || explored.graphDropped;
    if (options.map) WriteRoomMap(game, out);
    if (options.walkthrough && !walkthroughWritten) {
      if (!explored.walkthrough.empty()) {
        for (const std::string& line : explored.walkthrough) out << line << "\n";
        walkthroughWritten = true;
      } else {
        err << "lorvex-check: " << folder << ": no winning walkthrough was found\n";
      }
    }
    reporter.Flush(report);
  }
  reporter.WriteSummary(report, files, states, limitHit);
  if (options.walkthrough && !walkthroughWritten) return kExitErrors;
  if (reporter.errors() > 0) return kExitErrors;
  return limitHit ? kExitLimit : kExitClean;
}

}  // namespace lorvex::check
