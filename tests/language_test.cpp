// The game language's tables: how a field decodes, and that the player takes each statement's
// argument from the column its row gives (a row changed changes what the player does).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "game_fixture.h"
#include "language/commands.h"
#include "language/letter_case.h"
#include "language/markers.h"
#include "language/names.h"
#include "language/statements.h"

namespace lorvex::testing {
namespace {

// Pins how one field of a game file, or one typed line, is decoded into a statement, marker or
// command with its argument, and how names are matched. Most tests here are tables of inputs and
// expected results handed straight to the decoding functions. One test instead plays a small game
// per case, to show that the player really uses the argument columns that the statement table
// gives.
TEST(Language, UpperCaseChangesOnlyAtoZ) {
  EXPECT_EQ(UpperCase("look at Zebra 12{}`~"), "LOOK AT ZEBRA 12{}`~");
  // Bytes above 127 pass through unchanged. The \xe1 escape ends before z because z is not a hex
  // digit.
  EXPECT_EQ(UpperCase("\x84\x81\xe1z"), "\x84\x81\xe1Z");
  EXPECT_EQ(UpperCase(""), "");
  EXPECT_TRUE(SameIgnoringCase("Rooms/Hall.RM", "rooms/hall.rm"));
  EXPECT_FALSE(SameIgnoringCase("\x84", "\x8e"));  // code-page letters keep their case
  EXPECT_FALSE(SameIgnoringCase("ab", "abc"));
}

// Columns count from 1 and the one before the argument is skipped unread: "Saying hello" is SAY
// with the argument from column 5, "ng hello". Blanks are not trimmed. END must be the whole field
// in capitals, while other keywords match as prefixes in either case. CHKITEM's condition is the
// single character at column 9, so "CHKITEM 12" gives "1" and no item.
TEST(Language, StatementsDecodeInTheRunnersOrder) {
  const struct {
    const char* field;
    Statement statement;
    const char* argument;
    const char* condition;
  } cases[] = {
      {"END", Statement::End, "", ""},
      {"end", Statement::None, "", ""},
      {"END ", Statement::None, "", ""},
      {"goto cellar", Statement::Goto, "cellar", ""},
      {"GOTO", Statement::Goto, "", ""},
      {"SCORE -5", Statement::Score, "-5", ""},
      {"Saying hello", Statement::Say, "ng hello", ""},
      {"ITEMS", Statement::Item, "", ""},
      {"RMITEM  key ", Statement::RemoveItem, " key ", ""},
      {"WAIT now", Statement::Wait, "", ""},
      {"CHKITEM 1 key", Statement::CheckItem, "key", "1"},
      {"CHKITEM 12", Statement::CheckItem, "", "1"},
      {"CHKITEM", Statement::CheckItem, "", ""},
      {"LOSER", Statement::Lose, "", ""},
      {"Winning", Statement::Win, "", ""},
      {"DANCE", Statement::None, "", ""},
      {"", Statement::None, "", ""},
  };
  for (const auto& c : cases) {
    const DecodedStatement decoded = DecodeStatement(c.field);
    EXPECT_EQ(decoded.statement, c.statement) << c.field;
    EXPECT_EQ(decoded.argument, c.argument) << c.field;
    EXPECT_EQ(decoded.condition, c.condition) << c.field;
  }
  // Every statement has its one row.
  std::set<Statement> rows;
  for (const StatementRule& rule : kStatementRules) {
    EXPECT_TRUE(rows.insert(rule.statement).second) << rule.keyword;
    // The addresses are compared, so RuleOf must return the table's own row, not a copy or another
    // row for the same statement.
    EXPECT_EQ(RuleOf(rule.statement), &rule);
  }
  // Relies on the enum's numbering: the value of Win must equal the number of statements that have
  // a row.
  EXPECT_EQ(rows.size(), size_t(Statement::Win));
  EXPECT_EQ(RuleOf(Statement::None), nullptr);
}

// The fields are written out, not built from the table: a column changed in the table makes the
// player take another argument, and the case fails.
TEST(Language, ThePlayerTakesEachArgumentFromItsColumn) {
  struct Case {
    const char* name;
    std::vector<std::string> block;  // after "@GO"
    std::function<void(GameFixture&)> check;
  };
  // Builds a check for the transcript. The captures are by value because the check runs after this
  // call has returned.
  const auto shows = [](const char* text, bool shown) {
    return [text, shown](GameFixture& game) {
      EXPECT_EQ(game.console.transcript.find(text) != std::string::npos, shown) << text;
    };
  };
  // An underscore fills the skipped column, so a shift shows: SAY from 4 would print "_said", from
  // 6 "aid". In both CHKITEM cases the test fails, with condition 0 and the key carried or 1 and
  // the key absent, and the next statement is passed over.
  const Case cases[] = {
      {"SAY from 5", {"SAY_said"}, shows("go\nsaid\n", true)},
      {"GOTO from 6",
       {"GOTO_cellar"},
       [](GameFixture& game) { EXPECT_EQ(game.console.state.currentRoomId, "cellar"); }},
      {"SCORE from 7",
       {"SCORE_12"},
       [](GameFixture& game) { EXPECT_EQ(game.console.state.score, 12); }},
      {"ITEM from 6",
       {"ITEM_key", "a", "b"},
       [](GameFixture& game) { EXPECT_EQ(game.Inventory(), "key\r\n"); }},
      {"RMITEM from 8",
       {"ITEM key", "a", "b", "RMITEM_key", "Dropped."},
       [](GameFixture& game) { EXPECT_EQ(game.Inventory(), ""); }},
      {"CHKITEM's item from 11",
       {"ITEM key", "a", "b", "CHKITEM_0_key", "SAY skipped", "SAY after"},
       shows("skipped", false)},
      {"CHKITEM's condition at 9",
       {"CHKITEM_1_key", "SAY skipped", "SAY after"},
       [](GameFixture& game) {
         EXPECT_EQ(game.console.transcript.find("skipped"), std::string::npos);
         // The missing "skipped" alone would also fit a block that stopped early, so the statement
         // after it must have run.
         EXPECT_NE(game.console.transcript.find("after\n"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture game;
    game.Header();
    // Each block becomes the @GO action of the hall, which the typed "go" sets off; the cellar
    // exists as a target for GOTO.
    std::vector<std::string> actions{"@GO"};
    actions.insert(actions.end(), c.block.begin(), c.block.end());
    actions.push_back("END");
    game.SimpleRoom("hall", "Hall", {"D."}, actions);
    game.SimpleRoom("cellar", "Cellar", {"In the cellar."}, {"@X", "END"});
    game.GlobalActions({"@NONE", "END"});
    game.Play({"go"});
    c.check(game);
  }
}

// Markers with an argument match on two characters and skip the third, whatever it is, so "%Pxr2"
// still jumps to r2. %S and %H must be the whole field; one more character, even a blank, makes it
// text.
TEST(Language, MarkersDecodeOnTwoCharactersOrTheWholeField) {
  const struct {
    const char* field;
    Marker marker;
    const char* argument;
  } cases[] = {
      {"%P r2", Marker::Jump, "r2"},
      {"%Pxr2", Marker::Jump, "r2"},
      {"%P", Marker::Jump, ""},
      {"%S", Marker::Pause, ""},
      {"%S ", Marker::Text, ""},
      {"%s", Marker::Text, ""},
      {"%I key", Marker::IfCarried, "key"},
      {"%N key", Marker::IfNotCarried, "key"},
      {"%G  key", Marker::Give, " key"},
      {"%H", Marker::End, ""},
      {"%Hx", Marker::Text, ""},
      {"hello", Marker::Text, ""},
  };
  for (const auto& c : cases) {
    const DecodedMarker decoded = DecodeMarker(c.field);
    EXPECT_EQ(decoded.marker, c.marker) << c.field;
    EXPECT_EQ(decoded.argument, c.argument) << c.field;
  }
}

// The input is expected in upper case already, so "look" falls through to an action. SAVE and LOAD
// take what follows as a name: the fifth character is skipped and at most eight are kept, so
// LOADER loads "R". LOOK and QUIT must stand alone.
TEST(Language, BuiltInCommandsDecodeInTheLoopsOrder) {
  const struct {
    const char* upper;
    Command command;
    const char* saveName;
  } cases[] = {
      {"LOOK", Command::Look, ""},
      {"LOOKS", Command::Action, ""},
      {"SAVE", Command::SaveHelp, ""},
      {"SAVE GAME1", Command::Save, "GAME1"},
      {"SAVEXABCDEFGHIJ", Command::Save, "ABCDEFGH"},
      {"SAVEX", Command::Save, ""},
      {"LOAD", Command::LoadHelp, ""},
      {"LOADER", Command::Load, "R"},
      {"QUIT", Command::Quit, ""},
      {"QUIT NOW", Command::Action, ""},
      {"INV", Command::Inventory, ""},
      {"", Command::Empty, ""},
      {"OPEN DOOR", Command::Action, ""},
      {"look", Command::Action, ""},
  };
  for (const auto& c : cases) {
    const DecodedCommand decoded = DecodeCommand(c.upper);
    EXPECT_EQ(decoded.command, c.command) << c.upper;
    EXPECT_EQ(decoded.saveName, c.saveName) << c.upper;
  }
}

TEST(Language, ANameMeansTheExactEntryOrTheFirstOtherwiseCased) {
  const std::vector<std::string> names{"HALL.RM", "Hall.rm", "hall.rm", "other"};
  // Takes the string by reference because the returned view points into it; a copy would be gone
  // before the view is used.
  const auto nameOf = [](const std::string& name) -> std::string_view { return name; };
  const auto found = [&](std::string_view name) {
    const std::string* entry = FindByName(names, name, nameOf);
    return entry == nullptr ? std::string("(none)") : *entry;
  };
  // "Hall.rm" finds the second entry although the first also matches ignoring case: an exact match
  // anywhere beats an earlier loose one.
  EXPECT_EQ(found("Hall.rm"), "Hall.rm");
  EXPECT_EQ(found("HALL.rm"), "HALL.RM");
  EXPECT_EQ(found("OTHER"), "other");
  EXPECT_EQ(found("others"), "(none)");
}

}  // namespace
}  // namespace lorvex::testing
