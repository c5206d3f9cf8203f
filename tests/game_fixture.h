// Small game folders written byte for byte in the test's temporary folder, and a run of the
// whole program over them in line mode (every prompt and key wait takes one typed line).
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace lorvex::testing {

class GameFixture {
 public:
  explicit GameFixture(std::string folder = "g") : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::filesystem::path Path(const std::string& relative) const {
    return scratch_.path() / folder_ / relative;
  }

  void Header(const std::string& title = "Test", const std::string& firstRoom = "hall",
              const std::string& character = "You", const std::string& maximum = "100") {
    WriteFile(Path("int.vex"), CrLfLines({"[LORVEX]", title, firstRoom, character, maximum}));
  }
  void HeaderBytes(const std::string& bytes) { WriteFile(Path("int.vex"), bytes); }
  void Room(const std::string& id, std::initializer_list<std::string_view> lines) {
    WriteFile(Path("rooms/" + id + ".rm"), CrLfLines(lines));
  }
  // A room with the usual layout: signature, title, "&DESC", the description, "%H", and then
  // the action section when actions are given.
  void SimpleRoom(const std::string& id, const std::string& title,
                  std::vector<std::string> description, std::vector<std::string> actions = {}) {
    std::string bytes = "[LORVEX ROOM]\r\n" + title + "\r\n&DESC\r\n";
    for (const auto& line : description) bytes += line + "\r\n";
    bytes += "%H\r\n";
    if (!actions.empty()) {
      bytes += "[ACTION]\r\n";
      for (const auto& line : actions) bytes += line + "\r\n";
    }
    WriteFile(Path("rooms/" + id + ".rm"), bytes);
  }
  void GlobalActions(std::vector<std::string> lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    WriteFile(Path("act.vex"), bytes);
  }
  void MakeSaves() { std::filesystem::create_directories(Path("SAVES")); }
  std::string Inventory() const { return ReadFile(Path("inv.vex")).value_or("<missing>"); }

  // Answers the game prompt with the folder and the summary's key wait with an empty line,
  // then types the given lines; runs until the input is used up or the program ends.
  std::string Play(std::initializer_list<std::string> typed) {
    console.TypeLines({folder_, ""});
    console.TypeLines(typed);
    ended = console.RunProgramToEnd();
    return console.transcript;
  }

  // The part of the transcript after the first room's status line.
  std::string AfterFirstStatusLine() const {
    const auto& text = console.transcript;
    const auto start = text.find("]\n");
    return start == std::string::npos ? text : text.substr(start + 2);
  }

  // What the first room showed after its description and first prompt: the commands' part.
  std::string AfterFirstPrompt(const std::string& description) const {
    const std::string after = AfterFirstStatusLine();
    const std::string start = description + "\n\nYou> ";
    return after.compare(0, start.size(), start) == 0 ? after.substr(start.size()) : after;
  }

  ScratchFolder scratch_;
  TestConsole console;
  bool ended = false;

 private:
  std::string folder_;
};

// Row 1 of a status line as the transcript shows it: leading and trailing blanks removed.
inline std::string StatusText(const std::string& title, int score, int maximum) {
  std::string s = std::string(score >= 0 ? " " : "").append(std::to_string(score));
  std::string m = std::to_string(maximum);
  std::string row(80, ' ');
  row.replace(1, title.size(), title);
  const std::string part = "|" + s + "/" + m + " ";
  const size_t start = 78 - s.size() - (m.size() + (maximum >= 0 ? 1 : 0));
  row.replace(start - 1, part.size(), part);
  const auto first = row.find_first_not_of(' ');
  const auto last = row.find_last_not_of(' ');
  return std::string("[").append(row, first, last - first + 1).append("]\n");
}

}  // namespace lorvex::testing
