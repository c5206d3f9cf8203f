// Symbolic links in a game folder can point anywhere; none of them may lead a read or a write
// out of the folder the player was started in.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace lorvex::testing {
namespace {

// Stands for a place beyond the game folder that the tests link to; each test makes its own, so
// whatever one leaves there can't affect another.
struct OutsideFolder {
  TemporaryFolder folder{"lorvex-outside"};
  // Members are initialised in declaration order, so folder must stay above this reference to it.
  const std::filesystem::path& path = folder.path();
  OutsideFolder() {
    // The lower-case "secret text" is what the transcript searches would find if a link were
    // followed.
    WriteFile(path / "secret.rm",
              CrLfLines({"[LORVEX ROOM]", "Secret", "&DESC", "secret text", "%H"}));
    WriteFile(path / "victim.txt", "untouched\r\n");
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so sorting makes the list comparable with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(Escapes, LinkedRoomFileIsNotRead) {
  OutsideFolder outside;
  GameFixture game;
  game.Header();
  std::filesystem::create_directories(game.Path("rooms"));
  std::filesystem::create_symlink(outside.path / "secret.rm", game.Path("rooms/hall.rm"));
  game.Play({"", ""});
  EXPECT_EQ(game.console.transcript.find("secret"), std::string::npos);
  // Shows that the room was asked for and refused; the check above would also pass if nothing had
  // been opened.
  EXPECT_NE(game.console.transcript.find("hall.RM file corrupted or not found."),
            std::string::npos);
}

TEST(Escapes, LinkedRoomsFolderIsNotRead) {
  OutsideFolder outside;
  GameFixture game;
  game.Header("T", "secret");
  std::filesystem::create_directories(game.Path(""));
  std::filesystem::create_directory_symlink(outside.path, game.Path("rooms"));
  game.Play({"", ""});
  // Searches for the whole phrase because an error naming the room, as in "hall.RM file
  // corrupted", could itself contain "secret".
  EXPECT_EQ(game.console.transcript.find("secret text"), std::string::npos);
}

TEST(Escapes, LinkedSavesFolderIsNotWritten) {
  OutsideFolder outside;
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."});
  std::filesystem::create_directory_symlink(outside.path, game.Path("SAVES"));
  game.Play({"save x", "look"});
  EXPECT_NE(game.console.transcript.find("Savegame could not be written.\n\nYou> look\nDesc."),
            std::string::npos);
  // Comparing the full list catches any added file, whatever its name.
  EXPECT_EQ(outside.Names(), (std::vector<std::string>{"secret.rm", "victim.txt"}));
}

TEST(Escapes, LinkedInventoryFileIsNotWritten) {
  OutsideFolder outside;
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"%G coin"});
  std::filesystem::create_symlink(outside.path / "victim.txt", game.Path("inv.vex"));
  game.Play({"", ""});
  // An exact comparison catches truncation as well as added text.
  EXPECT_EQ(ReadFile(outside.path / "victim.txt"), "untouched\r\n");
  EXPECT_TRUE(game.ended);
}

}  // namespace
}  // namespace lorvex::testing
