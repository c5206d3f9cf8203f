// The command loop: built-in commands, the INV listing, and the lookup of actions in the room's
// action section and the global action file.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace lorvex::testing {
namespace {

// A game of one room with the given description and actions; gives what the commands showed
// after the first prompt.
std::string Commands(GameFixture& game, std::initializer_list<std::string> typed,
                     std::vector<std::string> roomActions = {"@NOTHING", "END"},
                     std::vector<std::string> globalActions = {"@GLOBAL", "SAY From afar.",
                                                               "END"}) {
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."}, std::move(roomActions));
  game.GlobalActions(std::move(globalActions));
  game.MakeSaves();
  game.Play(typed);
  return game.AfterFirstPrompt("Desc.");
}

// The echo keeps the typed case while matching ignores it. A built-in command must be the whole
// line, so `look around` and `invent` are looked up as actions and refused, while `global` gets
// past the room's `@NOTHING` to the global file.
TEST(CommandLoop, BuiltInCommandsInAnyCase) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"LoOk", "LoOk\nDesc.\n\nYou> "},
      {"save",
       "save\nTo save a game, type `SAVE` and the name (UP TO 8 CHARACTERS ONLY) of the savegame. "
       "If that savegame exists, IT WILL BE OVERWRITTEN.\n\nYou> "},
      {"Load", "Load\nTo load a game, type `LOAD` and the name of the savegame.\n\nYou> "},
      {"inv", "inv\nYou are carrying: .\n\nYou> "},
      {"", "\nYou> "},
      {"look around", "look around\nI don`t know what `look around` means.\n\nYou> "},
      {"invent", "invent\nI don`t know what `invent` means.\n\nYou> "},
      {"global", "global\nFrom afar.\n\nYou> "},
  };
  for (const auto& c : cases) {
    GameFixture game;
    EXPECT_EQ(Commands(game, {c.typed}), c.shown) << c.typed;
  }
}

// The `look` behind `quit` must get no answer: anything after the echo, even a new prompt, fails
// the comparison.
TEST(CommandLoop, QuitEndsAtOnceWithoutMessage) {
  GameFixture game;
  EXPECT_EQ(Commands(game, {"quit", "look"}), "quit\n");
  EXPECT_TRUE(game.ended);
}

// The name is cut out by position, not at the blank: `savegame` has `ame` from character 6 on,
// which gives `AME`, and `abcdefghij` keeps its first eight letters. `save1` has only five
// characters, so its name is empty.
TEST(CommandLoop, SaveNameTakesCharactersSixToThirteen) {
  const struct {
    const char* typed;
    const char* file;
    const char* confirmation;
  } cases[] = {
      {"save abcdefghij", "ABCDEFGH", "Game saved as ABCDEFGH."},
      {"savegame", "AME", "Game saved as AME."},
      {"SAVE x", "X", "Game saved as X."},
      // An empty name is refused: its files would be hidden ones that no listing shows.
      {"save1", "", "Savegame could not be written."},
  };
  for (const auto& c : cases) {
    GameFixture game;
    const std::string shown = Commands(game, {c.typed});
    EXPECT_NE(shown.find(c.confirmation), std::string::npos) << c.typed << "\n" << shown;
    EXPECT_EQ(std::filesystem::exists(game.Path(std::string("SAVES/") + c.file + ".sav")),
              *c.file != '\0')
        << c.typed;
  }
}

// An item whose name begins with `$` is left out of the listing, and a repeated name is listed
// once, at its first place. The full stop stands even when nothing is listed.
TEST(CommandLoop, InventoryListing) {
  const struct {
    const char* name;
    std::vector<std::string> given;  // by the room's description
    const char* shown;
  } cases[] = {
      {"empty", {}, "You are carrying: ."},
      {"items in order", {"%G key", "%G lamp"}, "You are carrying: key, lamp."},
      {"hidden items", {"%G $flag", "%G key", "%G $other"}, "You are carrying: key."},
      {"a repeat is shown once",
       {"%G key", "%G key", "%G $x", "%G key", "%G lamp"},
       "You are carrying: key, lamp."},
      {"a name with a comma is two items", {"\"%G a,b\""}, "You are carrying: a, b."},
  };
  for (const auto& c : cases) {
    GameFixture game;
    game.Header();
    game.SimpleRoom("hall", "Hall", c.given);
    // Asking twice shows that listing the items does not change them.
    game.Play({"inv", "inv"});
    const std::string once = std::string(c.shown) + "\n\nYou> ";
    EXPECT_EQ(game.AfterFirstStatusLine(), "\nYou> inv\n" + once + "inv\n" + once) << c.name;
  }
}

// Without an action section the global file does not answer either: `@WAVE` exists there, yet
// `wave` shows neither its text nor a refusal, and no blank line comes before the next prompt.
TEST(CommandLoop, RoomWithoutActionSectionAnswersWithPromptOnly) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."});
  game.GlobalActions({"@WAVE", "SAY Never.", "END"});
  game.Play({"wave", "look"});
  EXPECT_EQ(game.AfterFirstStatusLine(), "Desc.\n\nYou> wave\nYou> look\nDesc.\n\nYou> ");
}

TEST(CommandLoop, MissingGlobalActionFileEnds) {
  GameFixture game;
  game.Header();
  // The room has actions but no `@DANCE`, so the lookup goes on to the global file, which this
  // test does not write. The empty second entry is input for the key wait.
  game.SimpleRoom("hall", "Hall", {"Desc."}, {"@WAVE", "END"});
  game.Play({"dance", ""});
  EXPECT_EQ(game.AfterFirstStatusLine(),
            "Desc.\n\nYou> dance\nACT.VEX file corrupted or not found.\nPress any key to "
            "exit...\n");
  EXPECT_TRUE(game.ended);
}

// Neither file has `@ZAP`, so the lookup must read both to their ends, through tails with and
// without a last line end. The answer to `look` shows that the loop goes on.
TEST(CommandLoop, LookupStopsWhenFilesEndInCommentsOrBlanks) {
  for (const char* tail : {"# trailing comment\r\n", "   ", "\r\n\r\n# c\r\n  "}) {
    GameFixture game;
    game.Header();
    WriteFile(game.Path("rooms/hall.rm"), CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "Desc.",
                                                     "%H", "[ACTION]", "@A", "END"}) +
                                              tail);
    WriteFile(game.Path("act.vex"), CrLfLines({"@B", "END"}) + tail);
    game.Play({"zap", "look"});
    EXPECT_EQ(game.AfterFirstStatusLine(),
              "Desc.\n\nYou> zap\nI don`t know what `zap` means.\n\nYou> look\nDesc.\n\nYou> ")
        << "tail: " << tail;
  }
}

// `You` is not part of the prompt text, so the repeated prompt is only the sign and a blank. The
// next line is taken as the command.
TEST(CommandLoop, RefusedLineAsksAgainWithoutTheName) {
  GameFixture game;
  EXPECT_EQ(Commands(game, {"a,b", "look"}), "a,b\n\nRedo from start\n> look\nDesc.\n\nYou> ");
}

}  // namespace
}  // namespace lorvex::testing
