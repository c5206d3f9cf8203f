/*
 * Decodes a statement field by the first rule that matches it, and also finds the rule for a given
 * statement.
 */
#include "language/statements.h"

#include "language/letter_case.h"

namespace lorvex {

namespace {
bool Matches(const StatementRule& rule, std::string_view field) {
  switch (rule.match) {
    case KeywordMatch::WholeField:
      return field == rule.keyword;
    case KeywordMatch::UpperCasedStart:
      return StartsWithUpperCased(field, rule.keyword);
  }
  return false;
}
}  // namespace

DecodedStatement DecodeStatement(std::string_view field) noexcept {
  for (const StatementRule& rule : kStatementRules) {
    if (!Matches(rule, field)) continue;
    // The condition is at most one character; cutting from position 0 is in range even for empty
    // text, so it cannot throw out of this noexcept function.
    return {rule.statement, TextFromColumn(field, rule.argumentColumn),
            TextFromColumn(field, rule.conditionColumn).substr(0, 1)};
  }
  return {};
}

// The first row wins if several share the statement; nullptr means that no row has it.
const StatementRule* RuleOf(Statement statement) {
  for (const StatementRule& rule : kStatementRules) {
    if (rule.statement == statement) return &rule;
  }
  return nullptr;
}

}  // namespace lorvex
