// Loading a game: the header, the retry on a wrong signature, the summary, and the failures
// that end the program before the first room.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace lorvex::testing {
namespace {

// Ends with the typed "g" because the transcript shows each answer after its prompt, so it matches
// only fixtures that keep the default folder name.
constexpr const char* kBanner =
    "Lor-VEX v1.00b build 180708\nWhat game should I load? (0 to exit) g\n";

// Full-line comments are skipped before the signature, when indented and between fields. The empty
// line Play types for the summary's key wait leaves no trace in the transcript, and the last
// "Hero> " stands bare because the input runs out there.
TEST(GameHeader, GoodHeaderShowsSummaryThenFirstRoom) {
  GameFixture game;
  game.HeaderBytes(CrLfLines({"# a comment before the signature", "[LORVEX]", "  # indented",
                              "The Test Game", "hall", "# between fields", "Hero", "100"}));
  game.SimpleRoom("hall", "Great Hall", {"A hall."});
  const std::string transcript = game.Play({"look"});
  EXPECT_EQ(transcript, std::string(kBanner) +
                            "Game recognized. Loading...\n"
                            "`The Test Game` loaded successfully.\n"
                            "Press any key...\n" +
                            StatusText("Great Hall", 0, 100) +
                            "A hall.\n"
                            "\n"
                            "Hero> look\n"
                            "A hall.\n"
                            "\n"
                            "Hero> ");
  EXPECT_TRUE(game.ended);
  EXPECT_EQ(game.console.state.maximumPoints, 100);
  EXPECT_EQ(game.console.state.characterName, "Hero");
}

// The 2.5 case tells the rounding rules apart: halves to even gives 2 where halves up would give
// 3, while 3.5 gives 4 under both. Text that is no number counts as 0, and "&H10" is read as
// hexadecimal, 16.
TEST(GameHeader, MaximumPointsAreRoundedHalvesToEven) {
  const struct {
    const char* field;
    int16_t expected;
  } cases[] = {{"100", 100}, {"2.5", 2}, {"3.5", 4}, {"letters", 0}, {"-7", -7}, {"&H10", 16}};
  for (const auto& c : cases) {
    GameFixture game;
    game.Header("T", "hall", "You", c.field);
    game.SimpleRoom("hall", "Hall", {});
    game.Play({});
    EXPECT_EQ(game.console.state.maximumPoints, c.expected) << c.field;
  }
}

// 40000 does not fit the 16-bit maximum, whose top is 32767. The load stops before the summary, so
// the empty line meant for its key wait answers the exit prompt instead.
TEST(GameHeader, MaximumPointsOutOfRangeEndsWithHeaderCorrupted) {
  GameFixture game;
  game.Header("T", "hall", "You", "40000");
  game.SimpleRoom("hall", "Hall", {});
  const std::string transcript = game.Play({""});
  EXPECT_EQ(transcript, std::string(kBanner) +
                            "Game recognized. Loading...\n"
                            "INT.VEX file corrupted or not found.\n"
                            "Press any key to exit...\n");
  EXPECT_TRUE(game.ended);
}

// The first room's field meets the end of the file and stays empty, and reading resumes at the
// top: the character becomes "[LORVEX]" and the maximum is read from "Title", which gives 0. The
// empty room id is why the message starts at ".RM".
TEST(GameHeader, HeaderEndingAfterTitleRewindsAndReadsFromTheTop) {
  GameFixture game;
  game.HeaderBytes(CrLfLines({"[LORVEX]", "Title"}));
  game.Play({""});
  EXPECT_EQ(game.console.state.characterName, "[LORVEX]");
  EXPECT_EQ(game.console.state.maximumPoints, 0);
  EXPECT_NE(game.console.transcript.find(
                "Press any key...\n.RM file corrupted or not found.\nPress any key to exit...\n"),
            std::string::npos)
      << game.console.transcript;
}

// The signature is matched with its case, so "[lorvex]" is refused.
TEST(GameHeader, WrongSignatureAsksToRetryAndRetryReopens) {
  GameFixture game;
  game.HeaderBytes(CrLfLines({"[lorvex]", "T", "hall", "You", "10"}));
  game.SimpleRoom("hall", "Hall", {"Inside."});
  // The author mends the header while the retry prompt waits, then answers y.
  game.console.host.readLine = [&, step = 0]() mutable -> std::optional<std::string> {
    // Each read advances the step: the game prompt, the retry prompt, the summary's key wait, then
    // the end of input.
    switch (step++) {
      case 0:
        return std::string("g");
      case 1:
        // Must be written before "y" is returned, since the program opens the header again on that
        // answer.
        game.Header("T", "hall", "You", "10");
        return std::string("y");
      case 2:
        return std::string("");
      default:
        return std::nullopt;
    }
  };
  game.console.host.lineMode = true;
  game.ended = game.console.RunProgramToEnd();
  EXPECT_NE(game.console.transcript.find("Game not recognized, try again? (Y/N) y\n"
                                         "Game recognized. Loading...\n"),
            std::string::npos)
      << game.console.transcript;
  EXPECT_NE(game.console.transcript.find("Inside.\n"), std::string::npos);
}

TEST(GameHeader, WrongSignatureAnsweredOtherwiseEnds) {
  for (const char* answer : {"n", "", "yes"}) {
    GameFixture again;
    again.HeaderBytes(CrLfLines({"LORVEX"}));
    // The spare "y" would show up in the transcript if any of these answers led to another prompt.
    again.console.TypeLines({"g", answer, "y"});
    EXPECT_TRUE(again.console.RunProgramToEnd());
    EXPECT_EQ(again.console.transcript,
              std::string(kBanner) + "Game not recognized, try again? (Y/N) " + answer + "\n")
        << answer;
  }
}

// A header that exists but holds no signature gets the retry prompt, unlike a missing one, which
// ends with "Game not found".
TEST(GameHeader, EmptyOrCommentOnlyHeaderIsNotRecognised) {
  for (const char* bytes : {"", "# only\r\n# comments\r\n"}) {
    GameFixture game;
    game.HeaderBytes(bytes);
    game.console.TypeLines({"g", "n"});
    game.console.RunProgramToEnd();
    EXPECT_NE(game.console.transcript.find("Game not recognized, try again? (Y/N) n\n"),
              std::string::npos);
  }
}

TEST(GameHeader, MissingFolderOrHeaderIsGameNotFoundAndCreatesNothing) {
  for (bool folderExists : {false, true}) {
    GameFixture game;
    // Creating "rooms" also creates the game folder, so this case lacks only the header.
    if (folderExists) std::filesystem::create_directories(game.Path("rooms"));
    const std::string transcript = game.Play({});
    EXPECT_EQ(transcript, std::string(kBanner) + "Game not found\nPress any key to exit...\n");
    EXPECT_TRUE(game.ended);
    EXPECT_FALSE(std::filesystem::exists(game.Path("inv.vex")));
  }
}

TEST(GameHeader, InventoryOfAnEarlierGameIsEmptiedAndCreatedWhenMissing) {
  for (bool leftOver : {true, false}) {
    GameFixture game;
    game.Header();
    game.SimpleRoom("hall", "Hall", {});
    if (leftOver) WriteFile(game.Path("inv.vex"), "sword\r\nshield\r\n");
    game.Play({});
    // Inventory() gives "<missing>" for an absent file, so an empty string proves that the file
    // exists and is empty.
    EXPECT_EQ(game.Inventory(), "");
  }
}

// The header itself is good, so the summary comes first: one empty line answers its key wait and
// the second the exit prompt.
TEST(GameHeader, MissingFirstRoomEndsWithItsName) {
  GameFixture game;
  game.Header("T", "cellar");
  const std::string transcript = game.Play({""});
  EXPECT_NE(transcript.find("Press any key...\ncellar.RM file corrupted or not found.\n"
                            "Press any key to exit...\n"),
            std::string::npos)
      << transcript;
}

}  // namespace
}  // namespace lorvex::testing
