/*
 * Matches an upper-cased command against the command rules in table order and cuts out the save
 * name; the first matching row wins.
 */
#include "language/commands.h"

namespace lorvex {

namespace {
bool Matches(const CommandRule& rule, std::string_view upperCommand) {
  switch (rule.match) {
    case CommandMatch::WholeCommand:
      return upperCommand == rule.word;
    case CommandMatch::FirstFour:
      return upperCommand.substr(0, rule.word.size()) == rule.word;
  }
  return false;
}
}  // namespace

DecodedCommand DecodeCommand(std::string_view upperCommand) {
  for (const CommandRule& rule : kCommandRules) {
    if (!Matches(rule, upperCommand)) continue;
    // Column 6 is offset 5, so "SAVE GAME1" yields "GAME1", while "SAVED" is too short and yields
    // an empty name.
    const std::string_view saveName =
        rule.takesSaveName && upperCommand.size() >= kSaveNameColumn
            ? upperCommand.substr(kSaveNameColumn - 1, kSaveNameLength)
            : std::string_view();
    return {rule.command, saveName};
  }
  if (upperCommand.empty()) return {Command::Empty, {}};
  return {Command::Action, {}};
}

}  // namespace lorvex
