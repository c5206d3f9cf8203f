// Walkthroughs: the bundled game played through the real program's plain stream, each
// transcript compared line by line with the one checked in beside its script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace lorvex::testing {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the script through the real program in a copy of the bundled games; gives stdout.
std::string PlayScript(const ScratchFolder& scratch, const std::string& script, int& status) {
  const std::filesystem::path source = std::filesystem::path(LORVEX_SOURCE_DIR);
  std::filesystem::copy(source / "games", scratch.path() / "games",
                        std::filesystem::copy_options::recursive);
  const std::string command = "cd '" + (scratch.path() / "games").string() + "' && '" +
                              LORVEX_BINARY + "' < '" +
                              (source / "tests/walkthrough" / script).string() + "' > '" +
                              (scratch.path() / "out.txt").string() + "' 2>&1";
  status = std::system(command.c_str());
  return ReadFile(scratch.path() / "out.txt").value_or("");
}

void ExpectTranscript(const std::string& name) {
  ScratchFolder scratch;
  int status = -1;
  const std::string actual = PlayScript(scratch, name + ".in", status);
  EXPECT_EQ(status, 0);
  const std::string expected = ReadFile(std::filesystem::path(LORVEX_SOURCE_DIR) /
                                        "tests/walkthrough" / (name + ".expected"))
                                   .value_or("<no expected transcript>");
  const auto actualLines = SplitLines(actual);
  const auto expectedLines = SplitLines(expected);
  for (size_t i = 0; i < std::max(actualLines.size(), expectedLines.size()); ++i) {
    const std::string got = i < actualLines.size() ? actualLines[i] : "<end of transcript>";
    const std::string want = i < expectedLines.size() ? expectedLines[i] : "<end of transcript>";
    if (got != want) {
      ADD_FAILURE() << name << ": first difference at line " << i + 1 << "\n  expected: " << want
                    << "\n  actual:   " << got;
      return;
    }
  }
  EXPECT_EQ(actual, expected);
}

TEST(Walkthrough, BundledGameToItsWin) {
  ExpectTranscript("lighthouse-win");
}
TEST(Walkthrough, BundledGameLostAndStartedAgain) {
  ExpectTranscript("lighthouse-lose");
}
// The shortest win, as lorvex-check --walkthrough writes it.
TEST(Walkthrough, BundledGameByTheCheckersShortestWin) {
  ExpectTranscript("lighthouse-walkthrough");
}

}  // namespace
}  // namespace lorvex::testing
