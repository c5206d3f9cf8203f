/*
 * Decodes the fields of the game language by fixed positions: which statement or marker a field
 * holds and where its argument starts. An argument is found in two steps, first the position for
 * the statement from ArgumentPosition, then the text from there on from ArgumentFrom. The
 * character between keyword and argument is not looked at. Nothing is stored between calls.
 */
#include "check/statements.h"

namespace lorvex::check {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

namespace {
bool Starts(std::string_view field, std::string_view keyword) {
  return field.size() >= keyword.size() && Upper(field.substr(0, keyword.size())) == keyword;
}
}  // namespace

// Apart from END, which must be the whole field in capitals, a keyword counts in any letter case
// and as a mere prefix: "winter" is taken for WIN.
Keyword KeywordOf(std::string_view field) {
  if (field == "END") return Keyword::End;
  if (Starts(field, "GOTO")) return Keyword::Goto;
  if (Starts(field, "SCORE")) return Keyword::Score;
  if (Starts(field, "SAY")) return Keyword::Say;
  if (Starts(field, "ITEM")) return Keyword::Item;
  if (Starts(field, "RMITEM")) return Keyword::RmItem;
  if (Starts(field, "WAIT")) return Keyword::Wait;
  if (Starts(field, "CHKITEM")) return Keyword::ChkItem;
  if (Starts(field, "LOSE")) return Keyword::Lose;
  if (Starts(field, "WIN")) return Keyword::Win;
  return Keyword::None;
}

std::string_view KeywordText(Keyword keyword) {
  switch (keyword) {
    case Keyword::None:
      return "";
    case Keyword::End:
      return "END";
    case Keyword::Goto:
      return "GOTO";
    case Keyword::Score:
      return "SCORE";
    case Keyword::Say:
      return "SAY";
    case Keyword::Item:
      return "ITEM";
    case Keyword::RmItem:
      return "RMITEM";
    case Keyword::Wait:
      return "WAIT";
    case Keyword::ChkItem:
      return "CHKITEM";
    case Keyword::Lose:
      return "LOSE";
    case Keyword::Win:
      return "WIN";
  }
  return "";
}

// Positions count from 1: in "CHKITEM 1 lamp" the name starts at 11. The result 0 means that there
// is no argument and must not go to ArgumentFrom, where 0 - 1 wraps round and substr throws.
size_t ArgumentPosition(Keyword keyword) {
  switch (keyword) {
    case Keyword::Goto:
      return 6;
    case Keyword::Score:
      return 7;
    case Keyword::Say:
      return 5;
    case Keyword::Item:
      return 6;
    case Keyword::RmItem:
      return 8;
    case Keyword::ChkItem:
      return 11;
    default:
      return 0;
  }
}

std::string ArgumentFrom(std::string_view field, size_t position) {
  return field.size() >= position ? std::string(field.substr(position - 1)) : std::string();
}

// %S and %H must be the whole field; the other markers need just the first two characters.
// Capitals are required throughout.
Marker MarkerOf(std::string_view field) {
  const std::string_view two = field.substr(0, 2);
  if (two == "%P") return Marker::Jump;
  if (field == "%S") return Marker::Pause;
  if (two == "%I") return Marker::IfCarried;
  if (two == "%N") return Marker::IfNotCarried;
  if (two == "%G") return Marker::Give;
  if (field == "%H") return Marker::End;
  return Marker::Text;
}

std::string MarkerArgument(std::string_view field) {
  return field.size() > 3 ? std::string(field.substr(3)) : std::string();
}

}  // namespace lorvex::check
