// The statements of an action block and the markers of a description, recognised as the player
// recognises them, for the checks and the exploration alike.
#pragma once

#include <string>
#include <string_view>

namespace lorvex::check {

enum class Keyword { None, End, Goto, Score, Say, Item, RmItem, Wait, ChkItem, Lose, Win };

// The statement a field runs as: its first characters upper-cased, tried in the player's order.
Keyword KeywordOf(std::string_view field);
std::string_view KeywordText(Keyword keyword);
// The argument from a position counted from 1, unchanged; empty when the field is shorter.
std::string ArgumentFrom(std::string_view field, size_t position);
// Where each statement's argument starts (counted from 1).
size_t ArgumentPosition(Keyword keyword);

enum class Marker { Text, Pause, Jump, IfCarried, IfNotCarried, Give, End };
// A description field's role; markers match on their first two characters, "%S" and "%H" whole.
Marker MarkerOf(std::string_view field);
// A marker's argument: the fourth character on; the third is dropped whatever it is.
std::string MarkerArgument(std::string_view field);

// Upper-casing changes a to z and nothing else.
std::string Upper(std::string_view text);

}  // namespace lorvex::check
