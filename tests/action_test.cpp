// Action scripts: the block search and every statement, run through the whole program.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace lorvex::testing {
namespace {

// Plays small games through the whole program and checks what their action scripts did to the
// transcript, the score, the current room and the inventory file. Each case takes a fresh
// ActionGame, whose Run builds the game, plays the typed commands and returns the transcript from
// the first prompt on. A starting score has to be set on game.console.state before Run, since Run
// plays to the end; the tests read that same state afterwards.
struct ActionGame {
  GameFixture game;
  // Runs the typed commands in a room whose action section is given, after a description "D.".
  std::string Run(std::vector<std::string> actions, std::initializer_list<std::string> typed,
                  std::vector<std::string> global = {"@NONE", "END"}) {
    game.Header();
    game.SimpleRoom("hall", "Hall", {"D."}, std::move(actions));
    // The target of the GOTOhall case below. Its @X block, like the cellar's, matches no command
    // typed in these tests, so commands there fall through to the global actions.
    game.SimpleRoom("all", "All", {"In all."}, {"@X", "END"});
    game.SimpleRoom("cellar", "Cellar", {"In the cellar."}, {"@X", "END"});
    game.GlobalActions(std::move(global));
    game.Play(typed);
    return game.AfterFirstPrompt("D.");
  }
};

TEST(ActionScripts, StatementsAndTheirArguments) {
  // A statement's text starts after its keyword and one more character, whatever that is: "Saying
  // hello" loses "Say" and "i" and prints "ng hello", and "SAY  indented" keeps its second blank.
  // An unquoted comma ends a field, so "SAY a,SAY b" is two statements.
  const struct {
    const char* name;
    std::vector<std::string> block;  // after "@GO"
    const char* shown;               // after "go\n"
  } cases[] = {
      {"only END does nothing", {"END"}, "\nYou> "},
      {"SAY", {"SAY Hello there.", "END"}, "Hello there.\n\nYou> "},
      {"SAY with two blanks keeps one", {"SAY  indented", "END"}, " indented\n\nYou> "},
      {"empty SAY prints an empty line", {"SAY", "END"}, "\n\nYou> "},
      {"a keyword prefix is the statement", {"Saying hello", "END"}, "ng hello\n\nYou> "},
      {"lower-case end does not end the block", {"end", "SAY after", "END"}, "after\n\nYou> "},
      {"unknown statements are passed over", {"DANCE", "SAY ok", "END"}, "ok\n\nYou> "},
      {"a comma cuts a SAY", {"SAY a,SAY b", "END"}, "a\nb\n\nYou> "},
      {"a quoted SAY keeps its comma", {"\"SAY a,b\"", "END"}, "a,b\n\nYou> "},
      {"WAIT", {"WAIT now", "SAY on", "END"}, "Press any key...\non\n\nYou> "},
      {"RMITEM not carried",
       {"RMITEM key", "SAY Taken text", "END"},
       "You don`t have that.\nTaken text\n\nYou> "},
      {"ITEM then its texts", {"ITEM key", "Got it.", "Had it.", "END"}, "Got it.\n\nYou> "},
      {"a second ITEM text that starts with Wait runs WAIT",
       {"ITEM key", "Got it.", "Waiting", "END"},
       "Got it.\nPress any key...\n\nYou> "},
      {"CHKITEM 1 skips when not carried",
       {"CHKITEM 1 key", "SAY has", "SAY after", "END"},
       "after\n\nYou> "},
      {"CHKITEM 0 runs when not carried",
       {"CHKITEM 0 key", "SAY has not", "END"},
       "has not\n\nYou> "},
      {"CHKITEM skipping END runs into the next fields",
       {"CHKITEM 1 key", "END", "SAY beyond", "END"},
       "beyond\n\nYou> "},
      {"CHKITEM 2 after 0 keeps 0",
       {"CHKITEM 0 key", "CHKITEM 2 key", "SAY not carried", "END"},
       "not carried\n\nYou> "},
      {"CHKITEM 2 first acts as 1",
       {"CHKITEM 2 key", "SAY skipped", "SAY after", "END"},
       "after\n\nYou> "},
      {"CHKITEM with a letter acts as 0", {"CHKITEM x key", "SAY shown", "END"}, "shown\n\nYou> "},
      {"the one-field skip takes a comment field",
       {"CHKITEM 1 key", "# c", "SAY s", "END"},
       "s\n\nYou> "},
      {"a block without END runs into the next block",
       {"SAY one", "@OTHER", "SAY two", "END", "@THIRD", "SAY no", "END"},
       "one\ntwo\n\nYou> "},
      {"a block whose fields run out ends there", {"SAY last"}, "last\n\nYou> "},
  };
  for (const auto& c : cases) {
    ActionGame run;
    std::vector<std::string> actions{"@GO"};
    actions.insert(actions.end(), c.block.begin(), c.block.end());
    const std::string expected = std::string("go\n") + c.shown;
    // Only the start is compared, because the empty line typed after "go" may add output behind
    // the expected prompt.
    EXPECT_EQ(run.Run(actions, {"go", ""}).substr(0, expected.size()), expected) << c.name;
  }
}

TEST(ActionScripts, ItemGivesOnceThenSaysTheSecondText) {
  ActionGame run;
  // The first take prints the first text and passes over the second, the next take does the
  // reverse, and both go on to the statement after the two texts.
  EXPECT_EQ(
      run.Run({"@TAKE", "ITEM key", "Got it.", "Had it.", "SAY more", "END"}, {"take", "take"}),
      "take\nGot it.\nmore\n\nYou> take\nHad it.\nmore\n\nYou> ");
  EXPECT_EQ(run.game.Inventory(), "key\r\n");
}

TEST(ActionScripts, RemoveItemTakesEveryCopy) {
  ActionGame run;
  // When the key is carried, the field after RMITEM is printed as it stands. When it is not, that
  // field runs as an ordinary statement, so "Dropped." is passed over as unknown on the second
  // drop.
  EXPECT_EQ(
      run.Run({"@GIVE", "ITEM key", "a", "b", "END", "@DROP", "RMITEM key", "Dropped.", "END"},
              {"give", "drop", "drop"}),
      "give\na\n\nYou> drop\nDropped.\n\nYou> drop\nYou don`t have that.\n\nYou> ");
  EXPECT_EQ(run.game.Inventory(), "");
  // The temporary inventory file must be left in neither place once the item is removed.
  EXPECT_FALSE(std::filesystem::exists(run.game.scratch_.path() / "tmpinv"));
  EXPECT_FALSE(std::filesystem::exists(run.game.Path("tmpinv")));
}

TEST(ActionScripts, GotoMovesAndUsesTheRestOfTheField) {
  const struct {
    const char* statement;
    const char* room;
  } cases[] = {{"GOTO cellar", "cellar"}, {"GOTOhall", "all"}, {"goto cellar", "cellar"}};
  // GOTOhall reaches "all" because the character after the keyword is dropped, here the h. The
  // lower-case goto works too, unlike a lower-case end.
  for (const auto& c : cases) {
    ActionGame run;
    run.Run({"@GO", c.statement, "SAY never", "END"}, {"go"});
    EXPECT_EQ(run.game.console.state.currentRoomId, c.room) << c.statement;
    EXPECT_EQ(run.game.console.transcript.find("never"), std::string::npos);
  }
}

TEST(ActionScripts, ScoreRoundsTheSumAndRedrawsInPlace) {
  const struct {
    int16_t start;
    const char* added;
    int16_t expected;
  } cases[] = {{0, "5", 5}, {0, "-5", -5},   {2, "0.5", 2},  {1, "0.5", 2},
               {3, "", 3},  {0, "board", 0}, {0, "1 0", 10}, {7, "&H10", 23}};
  // The sum is rounded, not the added number, and halves go to the even neighbour: 2 + 0.5 = 2.5
  // gives 2, while 1 + 0.5 = 1.5 gives 2. Text that is no number adds 0, blanks inside a number
  // are skipped, and &H10 is hexadecimal 16, so 7 becomes 23.
  for (const auto& c : cases) {
    ActionGame run;
    run.game.console.state.score = c.start;
    run.Run({"@GO", std::string("SCORE ") + c.added, "SAY after", "END"}, {"go"});
    EXPECT_EQ(run.game.console.state.score, c.expected) << c.added;
    // The status line shows the new score and the text goes on in the row where it was.
    EXPECT_NE(run.game.console.transcript.find(StatusText("Hall", c.expected, 100) + "after\n"),
              std::string::npos)
        << c.added;
  }
}

TEST(ActionScripts, ScoreOverflowEndsWithTheFileName) {
  // 32000 + 1000 = 33000 is above 32767, the most an int16_t holds. The message names the file
  // whose block was running, so the global pass gives the room only @OTHER to make "go" reach the
  // global block.
  for (bool global : {false, true}) {
    ActionGame run;
    run.game.console.state.score = 32000;
    std::vector<std::string> block{"@GO", "SCORE 1000", "END"};
    const std::string shown =
        global ? run.Run({"@OTHER", "END"}, {"go", ""}, block) : run.Run(block, {"go", ""});
    EXPECT_EQ(shown, std::string("go\n") + (global ? "ACT.VEX" : "hall.RM") +
                         " file corrupted or not found.\nPress any key to exit...\n");
    // The failed statement must leave the score as it was, not wrapped or cut to the limit.
    EXPECT_EQ(run.game.console.state.score, 32000);
  }
}

TEST(ActionScripts, RoomBlockWinsOverGlobalBlock) {
  ActionGame run;
  // Compares all the output, so the test also fails if the global block runs after the room's.
  EXPECT_EQ(run.Run({"@GO", "SAY room", "END"}, {"go"}, {"@GO", "SAY global", "END"}),
            "go\nroom\n\nYou> ");
}

TEST(ActionScripts, GotoFromGlobalFileClosesItAndClearsTheCounter) {
  ActionGame run;
  // The first go moves from the hall to the cellar. The cellar has no @GO either, so the second go
  // must find the global block again from its start, and zz must then get the usual answer for an
  // unknown word.
  run.Run({"@X", "END"}, {"go", "go", "zz"}, {"@GO", "GOTO cellar", "END"});
  EXPECT_EQ(run.game.console.state.currentRoomId, "cellar");
  EXPECT_FALSE(IsChannelOpen(run.game.console.state, 5));
  EXPECT_NE(run.game.console.transcript.find("You> zz\nI don`t know what `zz` means."),
            std::string::npos);
}

TEST(ActionScripts, LoseAndWinMessagesAndTheAnswer) {
  const struct {
    const char* statement;
    int16_t score;
    const char* answer;
    bool restarts;
    const char* message;
  } cases[] = {
      {"LOSE", 5, "y", true,
       "You have lost the game. Your final score is  5 out of possible  100."},
      {"LOSE", 5, "Y", true, "You have lost"},
      {"LOSE", 5, "yes", false, "You have lost"},
      {"LOSE", 5, "n", false, "You have lost"},
      {"LOSE", 5, "", false, "You have lost"},
      {"WIN", -5, "n", false,
       "You have won the game. your final score is -5 out of possible  100."},
  };
  // Numbers print with a place for the sign, hence two blanks before 5 and 100 but one before -5.
  // Only a lone y or Y restarts; "yes" counts as a no.
  for (const auto& c : cases) {
    ActionGame run;
    run.game.console.state.score = c.score;
    run.Run({"@GO", c.statement, "END"}, {"go", c.answer, ""});
    const std::string& transcript = run.game.console.transcript;
    EXPECT_NE(transcript.find(std::string(c.message)), std::string::npos) << c.answer;
    EXPECT_NE(transcript.find(std::string("Try again? (Y/N) ") + c.answer + "\n"),
              std::string::npos);
    // The loading line must follow the answer directly, as the first load has already put the same
    // line in the transcript.
    const bool restarted = transcript.find("Try again? (Y/N) " + std::string(c.answer) +
                                           "\nGame recognized. Loading...\n") != std::string::npos;
    EXPECT_EQ(restarted, c.restarts) << c.answer;
    // Holds for the restarted games too, which end after the last typed line.
    EXPECT_TRUE(run.game.ended);
  }
}

TEST(ActionScripts, RestartKeepsTheScoreAndEmptiesTheInventory) {
  ActionGame run;
  run.Run({"@GO", "SCORE 30", "ITEM key", "a", "b", "LOSE", "END"}, {"go", "y", ""});
  EXPECT_EQ(run.game.console.state.score, 30);
  EXPECT_EQ(run.game.Inventory(), "");
  // The restarted game's first room shows the kept score.
  const std::string& transcript = run.game.console.transcript;
  // Searches from the question on, to pass over the line of the first load. Without a question the
  // inner find gives npos, the outer one then finds nothing, and the assertion stops the test.
  const auto restart = transcript.find("Game recognized. Loading...", transcript.find("Try again"));
  ASSERT_NE(restart, std::string::npos);
  // Starts at the restart because SCORE 30 had already drawn the same status line before it.
  EXPECT_NE(transcript.find(StatusText("Hall", 30, 100), restart), std::string::npos);
}

}  // namespace
}  // namespace lorvex::testing
