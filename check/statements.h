// The checker's words for the game language of language/: a field's statement and argument and
// its marker, decoded by the very functions the player runs, as owned strings where a check keeps
// them.
#pragma once

#include <string>
#include <string_view>

#include "language/commands.h"
#include "language/letter_case.h"
#include "language/markers.h"
#include "language/statements.h"

namespace lorvex::check {

using lorvex::Marker;
using lorvex::Statement;

inline Statement StatementOf(std::string_view field) {
  return DecodeStatement(field).statement;
}
// The statement's argument, from its column in the statement table to the end of the field.
inline std::string ArgumentOf(std::string_view field) {
  return std::string(DecodeStatement(field).argument);
}
inline std::string_view KeywordText(Statement statement) {
  const StatementRule* rule = RuleOf(statement);
  return rule != nullptr ? rule->keyword : std::string_view();
}

inline Marker MarkerOf(std::string_view field) {
  return DecodeMarker(field).marker;
}
inline std::string MarkerArgument(std::string_view field) {
  return std::string(DecodeMarker(field).argument);
}

inline std::string Upper(std::string_view text) {
  return UpperCase(text);
}

}  // namespace lorvex::check
