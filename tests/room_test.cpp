// Entering rooms: the status line, the description markup and its edge cases, and room changes
// that cost nothing however many there were before.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace lorvex::testing {
namespace {

// Runs a one-room game whose description is given, answering every key wait with an empty line,
// and gives what was shown between the status line and the first prompt.
std::string Describe(GameFixture& game, std::vector<std::string> description,
                     std::initializer_list<std::string> typed = {}) {
  game.Header();
  game.SimpleRoom("hall", "Hall", std::move(description));
  // The typed lines answer key waits as well as prompts, in the order the game asks for them, so a
  // description that pauses needs its empty line ahead of any command.
  game.Play(typed);
  return game.AfterFirstStatusLine();
}

// Row() trims trailing blanks and carries no colours, so single cells are checked as well. The
// expected row adds up by columns: " Great Hall" fills 1 to 11, the 60 blanks fill 12 to 71 and "|
// 0/100" fills 72 to 78, which puts the bar at 72 and a blank at 79. A change of layout has to
// move these numbers together.
TEST(RoomEntry, StatusLineColumnsAndColours) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Great Hall", {"Text."});
  game.Play({});
  const Screen& screen = game.console.state.console.screen;
  EXPECT_EQ(game.console.Row(1), " Great Hall" + std::string(60, ' ') + "| 0/100");
  // The colours must reach all 80 columns, also the blank ones between title and score and after
  // the score.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen.At(1, column).foreground, kBlack) << column;
    EXPECT_EQ(screen.At(1, column).background, kLightGrey) << column;
  }
  EXPECT_EQ(screen.At(1, 72).character, '|');
  EXPECT_EQ(screen.At(1, 79).character, ' ');
  EXPECT_EQ(game.console.Row(2), "Text.");
  EXPECT_EQ(screen.At(2, 1).background, kBlack);
  // The text window begins at row 2, so the status row lies outside it.
  EXPECT_EQ(game.console.state.console.windowTop, 2);
}

TEST(RoomEntry, DescriptionMarkers) {
  const struct {
    const char* name;
    std::vector<std::string> description;
    const char* shown;
  } cases[] = {
      {"plain lines, an empty line, a comma splits", {"One", "", "a,b"}, "One\n\na\nb\n"},
      {"comment lines are not shown", {"# hidden", "   # indented too", "Shown"}, "Shown\n"},
      {"%S pauses", {"Before", "%S", "After"}, "Before\nPress any key to continue...\nAfter\n"},
      {"%S with more is text", {"%Sx"}, "%Sx\n"},
      {"lower case is not a marker", {"%s", "%g x"}, "%s\n%g x\n"},
      {"%I shows the next line while not carried", {"%I key", "A key."}, "A key.\n"},
      {"%I drops it while carried", {"%G key", "%I key", "A key.", "Next"}, "Next\n"},
      {"%N drops it while not carried", {"%N key", "Glint.", "Next"}, "Next\n"},
      {"%N shows it while carried", {"%G key", "%N key", "Glint."}, "Glint.\n"},
      {"a skip drops a comment line, not the field after it",
       {"%G key", "%I key", "# comment", "Shown"},
       "Shown\n"},
      {"%I then %G gives once", {"%I key", "%G key"}, ""},
      {"the third character is dropped",
       {"%Gxkey", "%I key", "hidden", "%Ikey", "shown"},
       "shown\n"},
      {"fields after %H are not shown", {"Shown", "%H", "Never"}, "Shown\n"},
      {"a NUL first makes a field unquoted and stops a line end run",
       {std::string("\0\"a,b\"", 6), std::string("c\n\0\rd", 5)},
       "a\nb\"\nc\nd\n"},
  };
  // Comparing one byte more than the expected text proves that the description ends there. For
  // "Shown\n" the first 7 bytes must be "Shown\n\n", the last being the empty line before the
  // prompt; another line of description would put a different byte there. The three empty answers
  // cover a pause, and those left over go to the prompt, after the part compared.
  for (const auto& c : cases) {
    // A new game for each case keeps an item given by "%G" from changing what "%I" and "%N" do in
    // the next one.
    GameFixture game;
    EXPECT_EQ(
        Describe(game, c.description, {"", "", ""}).substr(0, std::string(c.shown).size() + 1),
        std::string(c.shown) + "\n")
        << c.name;
  }
}

// Entering the room and two LOOKs render the description three times, so there are three coins:
// giving does not check whether the item is already carried.
TEST(RoomEntry, GiveMarkerGivesAgainOnEveryRendering) {
  GameFixture game;
  Describe(game, {"%G coin"}, {"look", "look"});
  EXPECT_EQ(game.Inventory(), "coin\r\ncoin\r\ncoin\r\n");
}

// A skip covers a marker field just as it covers text. On entry "$seen" is not carried, so "%G"
// runs; on both LOOKs it is carried, so "%I" drops the "%G" and the count stays at one.
TEST(RoomEntry, SkipBeforeHiddenMarkerItemGivesOnlyWhileNotCarried) {
  GameFixture game;
  Describe(game, {"%I $seen", "%G $seen"}, {"look", "look"});
  EXPECT_EQ(game.Inventory(), "$seen\r\n");
}

// The single empty line answers the pause, and the input then ends at the cellar's prompt. Only
// the first status line is cut from the result, so the cellar's own is part of the expected text.
TEST(RoomEntry, MoveMarkerAsFirstFieldShowsOnlyThePause) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"%P cellar", "Never shown"});
  game.SimpleRoom("cellar", "Cellar", {"Dark."});
  game.Play({""});
  EXPECT_EQ(game.AfterFirstStatusLine(),
            "Press any key to continue...\n" + StatusText("Cellar", 0, 100) + "Dark.\n\nYou> ");
  EXPECT_EQ(game.console.state.currentRoomId, "cellar");
}

// The character after "%P" is dropped whatever it is, so "%Pcellar" moves to "ellar". That room
// exists here, so the move succeeds and the room identifier can be checked.
TEST(RoomEntry, MoveMarkerWithoutSeparatorLosesTheFirstLetter) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"%Pcellar"});
  game.SimpleRoom("ellar", "Ellar", {"E."});
  game.Play({""});
  EXPECT_EQ(game.console.state.currentRoomId, "ellar");
}

// Whatever ends the room (a GOTO anywhere in a block, in either file; "%P" anywhere in a
// description, also under LOOK; a GOTO to a room that is missing), nothing of the room runs
// after it: not the rest of the block or the description, not the lookup in the global file,
// not the empty line after the command, not the room's prompt.
TEST(RoomEntry, NothingOfTheRoomRunsAfterItEnds) {
  // What entering the cellar shows, up to and including its prompt. Most cases end with it, so an
  // extra empty line or a second prompt from the hall would break the comparison.
  const std::string cellar = StatusText("Cellar", 0, 100) + "In the cellar.\n\nYou> ";
  // No case carries the key at the start unless it takes it. "CHKITEM 0 key" therefore runs the
  // GOTO after it, while "CHKITEM 1 key" skips it and the block goes on to "SAY stayed". In the
  // LOOK case "%N key" first drops the "%P"; after TAKE the key is carried, so the same
  // description now moves the player.
  const struct {
    const char* name;
    std::vector<std::string> description;
    std::vector<std::string> actions;
    std::vector<std::string> global;
    std::initializer_list<std::string> typed;
    std::string shown;  // after the hall's status line
  } cases[] = {
      {"GOTO mid-block",
       {"D."},
       {"@GO", "SAY before", "GOTO cellar", "SAY never", "END"},
       {"@NONE", "END"},
       {"go", "zz"},
       "D.\n\nYou> go\nbefore\n" + cellar + "zz\nI don`t know what `zz` means.\n\nYou> "},
      {"GOTO behind a CHKITEM that runs it",
       {"D."},
       {"@GO", "CHKITEM 0 key", "GOTO cellar", "SAY never", "END", "@GO", "SAY second block"},
       {"@GO", "SAY global", "END"},
       {"go"},
       "D.\n\nYou> go\n" + cellar},
      {"GOTO behind a CHKITEM that skips it",
       {"D."},
       {"@GO", "CHKITEM 1 key", "GOTO cellar", "SAY stayed", "END"},
       {"@NONE", "END"},
       {"go"},
       "D.\n\nYou> go\nstayed\n\nYou> "},
      {"GOTO as the last statement",
       {"D."},
       {"@GO", "GOTO cellar", "END"},
       {"@NONE", "END"},
       {"go"},
       "D.\n\nYou> go\n" + cellar},
      {"GOTO as the last field of the file",
       {"D."},
       {"@GO", "GOTO cellar"},
       {"@NONE", "END"},
       {"go"},
       "D.\n\nYou> go\n" + cellar},
      {"GOTO in the global file",
       {"D."},
       {"@X", "END"},
       {"@GO", "SAY global", "GOTO cellar", "SAY never", "END"},
       {"go"},
       "D.\n\nYou> go\nglobal\n" + cellar},
      {"GOTO back into the same room",
       {"D."},
       {"@GO", "GOTO hall", "SAY never", "END"},
       {"@NONE", "END"},
       {"go"},
       "D.\n\nYou> go\n" + StatusText("Hall", 0, 100) + "D.\n\nYou> "},
      {"%P mid-description",
       {"Before", "%P cellar", "After"},
       {"@X", "END"},
       {"@NONE", "END"},
       {""},
       "Before\nPress any key to continue...\n" + cellar},
      {"%P as the last field before %H",
       {"Before", "%P cellar"},
       {"@X", "END"},
       {"@NONE", "END"},
       {""},
       "Before\nPress any key to continue...\n" + cellar},
      {"%P met by LOOK",
       {"%N key", "%P cellar", "Here."},
       {"@TAKE", "ITEM key", "Taken.", "x", "END"},
       {"@NONE", "END"},
       {"take", "look", ""},
       "Here.\n\nYou> take\nTaken.\n\nYou> look\nPress any key to continue...\n" + cellar},
      {"a load enters the saved room",
       {"D."},
       {"@X", "END"},
       {"@NONE", "END"},
       {"save a", "load a"},
       "D.\n\nYou> save a\nGame saved as A.\n\nYou> load a\n" + StatusText("Hall", 0, 100) +
           "D.\n\nYou> "},
      {"LOSE answered Y starts again",
       {"D."},
       {"@GO", "LOSE", "SAY never", "END"},
       {"@NONE", "END"},
       {"go", "y", ""},
       "D.\n\nYou> go\nYou have lost the game. Your final score is  0 out of possible  100.\n"
       "Try again? (Y/N) y\nGame recognized. Loading...\n`Test` loaded successfully.\n"
       "Press any key...\n" +
           StatusText("Hall", 0, 100) + "D.\n\nYou> "},
      {"GOTO to a missing room takes the trap",
       {"D."},
       {"@GO", "GOTO nowhere", "SAY never", "END"},
       {"@NONE", "END"},
       {"go", "", "look"},
       "D.\n\nYou> go\nnowhere.RM file corrupted or not found.\nPress any key to exit...\n"},
  };
  for (const auto& c : cases) {
    GameFixture game;
    game.Header();
    game.SimpleRoom("hall", "Hall", c.description, c.actions);
    game.SimpleRoom("cellar", "Cellar", {"In the cellar."}, {"@X", "END"});
    game.GlobalActions(c.global);
    // The load case needs a save that succeeds; without this its SAVE would fail and there would
    // be nothing to load.
    game.MakeSaves();
    game.Play(c.typed);
    EXPECT_EQ(game.AfterFirstStatusLine(), c.shown) << c.name;
    EXPECT_TRUE(game.ended) << c.name;
    // This searches the whole transcript, including what precedes the first status line, which the
    // comparison above leaves out.
    EXPECT_EQ(game.console.transcript.find("never"), std::string::npos) << c.name;
  }
}

// The first line is not checked, the second is taken as the title whatever it holds, and lines
// before "&DESC" are passed over without being shown.
TEST(RoomEntry, RoomFileOfAnyShape) {
  GameFixture game;
  game.Header();
  game.Room("hall",
            {"not a signature", "Odd Title", "Between title and desc", "&DESC", "Body", "%H"});
  game.Play({});
  EXPECT_EQ(game.console.state.roomTitle, "Odd Title");
  EXPECT_EQ(game.AfterFirstStatusLine(), "Body\n\nYou> ");
}

TEST(RoomEntry, SearchesWithoutEndStop) {
  const struct {
    const char* name;
    std::initializer_list<std::string_view> lines;
    const char* shown;
  } cases[] = {
      {"no &DESC", {"[LORVEX ROOM]", "T", "text", "%H"}, "\nYou> look\n\nYou> "},
      {"no %H: the description ends with the file",
       {"[LORVEX ROOM]", "T", "&DESC", "a"},
       "a\n\nYou> look\na\n\nYou> "},
      {"the only %H dropped by a skip",
       {"[LORVEX ROOM]", "T", "&DESC", "%G k", "%I k", "%H", "b"},
       "b\n\nYou> look\nb\n\nYou> "},
      {"ends in comments",
       {"[LORVEX ROOM]", "T", "&DESC", "c", "# end"},
       "c\n\nYou> look\nc\n\nYou> "},
  };
  for (const auto& c : cases) {
    GameFixture game;
    game.Header();
    game.Room("hall", c.lines);
    // LOOK has to work after the first rendering has already run into the end of the file.
    game.Play({"look"});
    EXPECT_TRUE(game.ended) << c.name;
    EXPECT_EQ(game.AfterFirstStatusLine(), c.shown) << c.name;
  }
}

// WAVE makes the game search the action blocks in between, and LOOK must still show the
// description from its beginning.
TEST(RoomEntry, LookAfterActionLookupFindsTheDescriptionAgain) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."}, {"@WAVE", "SAY Hi.", "END"});
  game.Play({"wave", "look"});
  EXPECT_EQ(game.AfterFirstStatusLine(), "Desc.\n\nYou> wave\nHi.\n\nYou> look\nDesc.\n\nYou> ");
}

TEST(RoomEntry, MissingRoomByMoveMarkerEndsWithItsName) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"%P nowhere"});
  // One empty line is for the pause of "%P", the other for the key wait before the exit.
  game.Play({"", ""});
  EXPECT_NE(game.console.transcript.find("nowhere.RM file corrupted or not found.\n"
                                         "Press any key to exit...\n"),
            std::string::npos);
  EXPECT_TRUE(game.ended);
}

// From the rooms folder, "../../outside" leads to the folder that holds the game's folder. A
// complete room is placed exactly there, so the failure comes from the identifier being refused
// and not from a file that is absent.
TEST(RoomEntry, RoomIdentifierMayNotLeaveTheGameFolder) {
  GameFixture game;
  game.Header("T", "../../outside");
  WriteFile(game.scratch_.path() / "outside.rm",
            CrLfLines({"[LORVEX ROOM]", "Out", "&DESC", "escaped", "%H"}));
  game.Play({"", ""});
  EXPECT_EQ(game.console.transcript.find("escaped"), std::string::npos);
  EXPECT_NE(game.console.transcript.find("../../outside.RM file corrupted or not found."),
            std::string::npos);
}

}  // namespace
}  // namespace lorvex::testing
