// The statements of an action block, in one table that the player's action runner and the
// author's checker both read: each keyword, how it is matched, where its argument starts and what
// follows it. A new statement is one row here, one enumerator, and the cases that -Wswitch then
// names (the runner's ExecuteStatement, the checker's switches).
//
// For the checker: DecodeStatement gives a field's statement and argument exactly as the runner
// takes them; RuleOf(statement) gives its row (argumentColumn, conditionColumn, followingTexts,
// guardsNextField) for the model of what the fields after it are.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lorvex {

enum class Statement {
  None,  // a field that matches no keyword: passed over without a message
  End,
  Goto,
  Score,
  Say,
  Item,
  RemoveItem,
  Wait,
  CheckItem,
  Lose,
  Win,
};

enum class KeywordMatch {
  WholeField,       // the field is exactly the keyword, case included ("END")
  UpperCasedStart,  // the field's first characters, upper-cased, are the keyword
};

struct StatementRule {
  Statement statement;
  std::string_view keyword;
  KeywordMatch match;
  // Where the argument starts, counted from 1; it runs to the end of the field, unchanged. 0: the
  // statement takes none (the rest of the field is ignored). The character before it is skipped
  // whatever it is.
  size_t argumentColumn;
  // CHKITEM's condition character ("1": skip when not carried, "0": skip when carried); 0 for
  // every other statement.
  size_t conditionColumn;
  // The text fields that follow the statement and that it shows or passes over itself: ITEM's
  // first (newly given) and second (already carried) text, RMITEM's one text.
  int followingTexts;
  // CHKITEM: the field after it is a statement that runs or is skipped.
  bool guardsNextField;
};

// Tried in this order; the first that matches is the statement.
inline constexpr std::array<StatementRule, 10> kStatementRules{{
    {Statement::End, "END", KeywordMatch::WholeField, 0, 0, 0, false},
    {Statement::Goto, "GOTO", KeywordMatch::UpperCasedStart, 6, 0, 0, false},
    {Statement::Score, "SCORE", KeywordMatch::UpperCasedStart, 7, 0, 0, false},
    {Statement::Say, "SAY", KeywordMatch::UpperCasedStart, 5, 0, 0, false},
    {Statement::Item, "ITEM", KeywordMatch::UpperCasedStart, 6, 0, 2, false},
    {Statement::RemoveItem, "RMITEM", KeywordMatch::UpperCasedStart, 8, 0, 1, false},
    {Statement::Wait, "WAIT", KeywordMatch::UpperCasedStart, 0, 0, 0, false},
    {Statement::CheckItem, "CHKITEM", KeywordMatch::UpperCasedStart, 11, 9, 0, true},
    {Statement::Lose, "LOSE", KeywordMatch::UpperCasedStart, 0, 0, 0, false},
    {Statement::Win, "WIN", KeywordMatch::UpperCasedStart, 0, 0, 0, false},
}};

// The field from a column counted from 1 to its end, unchanged; empty when the field is shorter
// or the column is 0.
constexpr std::string_view TextFromColumn(std::string_view field, size_t column) {
  return column != 0 && field.size() >= column ? field.substr(column - 1) : std::string_view();
}

// A field as a statement: which one, and views into the field of its argument and (CHKITEM) its
// condition character. Both views are empty where the statement has none.
struct DecodedStatement {
  Statement statement = Statement::None;
  std::string_view argument;
  std::string_view condition;
};
DecodedStatement DecodeStatement(std::string_view field) noexcept;

// The row of a statement; Statement::None has none (nullptr).
const StatementRule* RuleOf(Statement statement);

}  // namespace lorvex
