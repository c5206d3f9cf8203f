// The built-in commands of the prompt, in one table that the player's command loop and the
// author's checker both read. A new built-in is one row here, one enumerator, and the cases that
// -Wswitch then names (the command loop's DispatchCommand, the checker's switches).
//
// For the checker: DecodeCommand(upper-cased command).command is Command::Action exactly when a
// typed line reaches the action lookup, so an action block named otherwise is never run.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lorvex {

enum class Command {
  Look,
  SaveHelp,  // "SAVE" alone: how to save
  Save,
  LoadHelp,  // "LOAD" alone: how to load
  Load,
  Quit,
  Inventory,
  Empty,   // an empty line: the prompt again
  Action,  // anything else: looked up as an action
};

enum class CommandMatch {
  WholeCommand,  // the upper-cased command is exactly the word
  FirstFour,     // the upper-cased command begins with the word
};

struct CommandRule {
  Command command;
  std::string_view word;
  CommandMatch match;
  bool takesSaveName;
};

// Tried in this order on the upper-cased command; the first that matches is carried out.
inline constexpr std::array<CommandRule, 7> kCommandRules{{
    {Command::Look, "LOOK", CommandMatch::WholeCommand, false},
    {Command::SaveHelp, "SAVE", CommandMatch::WholeCommand, false},
    {Command::Save, "SAVE", CommandMatch::FirstFour, true},
    {Command::LoadHelp, "LOAD", CommandMatch::WholeCommand, false},
    {Command::Load, "LOAD", CommandMatch::FirstFour, true},
    {Command::Quit, "QUIT", CommandMatch::WholeCommand, false},
    {Command::Inventory, "INV", CommandMatch::WholeCommand, false},
}};

// The save name of SAVE and LOAD: the upper-cased command's characters from the sixth, at most
// eight of them; the fifth is dropped whatever it is.
inline constexpr size_t kSaveNameColumn = 6;
inline constexpr size_t kSaveNameLength = 8;

// An upper-cased command: which one, and (SAVE, LOAD) a view into it of the save name.
struct DecodedCommand {
  Command command = Command::Action;
  std::string_view saveName;
};
DecodedCommand DecodeCommand(std::string_view upperCommand);

}  // namespace lorvex
