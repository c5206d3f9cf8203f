// Saved games: what a save holds, loading it back, and every failure leaving the saves on disk
// and the game in progress as they were.
#include <gtest/gtest.h>

#include "files/file_channel.h"
#include "files/game_files.h"
#include "game_fixture.h"
#include "savegame/save_game_store.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"

namespace lorvex::testing {
namespace {

// Two rooms: the hall gives a coin each time it is shown; the cellar has a lamp.
void TwoRoomGame(GameFixture& game, bool withSaves = true) {
  // The hall's coin makes the inventory a count of how often the hall was shown, which many
  // expected values below rely on. GAIN adds 7 to the score and LOSE5 takes 12 off. Without
  // MakeSaves a save cannot be written, which is how the tests bring about a failing SAVE.
  game.Header();
  game.SimpleRoom(
      "hall", "Hall", {"Hall.", "%G coin"},
      {"@DOWN", "GOTO cellar", "END", "@GAIN", "SCORE 7", "END", "@LOSE5", "SCORE -12", "END"});
  game.SimpleRoom("cellar", "Cellar", {"Cellar."},
                  {"@TAKE LAMP", "ITEM lamp", "Taken.", "Had.", "END", "@UP", "GOTO hall", "END"});
  game.GlobalActions({"@NONE", "END"});
  if (withSaves) game.MakeSaves();
}

std::string Saved(GameFixture& game, const std::string& file) {
  // An absent file becomes a text that no save holds, so the comparison fails with a readable
  // message.
  return ReadFile(game.Path("SAVES/" + file)).value_or("<missing>");
}

// At the save the player has a coin and the lamp, 7 points, and is in the cellar. UP then gives a
// second coin and LOSE5 brings the score to -5, so all three values differ when the load has to
// bring them back. The save's name is put in upper case, which lets "slot1" find what "Slot1"
// wrote.
TEST(SaveGame, SaveThenLoadGivesBackInventoryScoreAndRoom) {
  GameFixture game;
  TwoRoomGame(game);
  game.Play({"gain", "down", "take lamp", "save Slot1", "up", "lose5", "load slot1", "inv"});
  EXPECT_EQ(Saved(game, "SLOT1.inv"), "coin\r\nlamp\r\n");
  EXPECT_EQ(Saved(game, "SLOT1.sav"), " 7\r\ncellar\r\n");
  EXPECT_NE(game.console.transcript.find("You> save Slot1\nGame saved as SLOT1.\n\nYou> "),
            std::string::npos);
  EXPECT_EQ(game.console.state.score, 7);
  EXPECT_EQ(game.console.state.currentRoomId, "cellar");
  EXPECT_EQ(game.Inventory(), "coin\r\nlamp\r\n");
  EXPECT_NE(game.console.transcript.find("You are carrying: coin, lamp."), std::string::npos);
  // A finished save leaves no temporary files beside the saves.
  for (const char* leftover : {"SAVES/SLOT1.inv.tmp", "SAVES/SLOT1.sav.tmp"})
    EXPECT_FALSE(std::filesystem::exists(game.Path(leftover)));
}

// Loading enters the saved room like any other entry, so its description runs: one coin comes from
// the save and a second from the hall being shown again.
TEST(SaveGame, LoadedRoomGivesItsItemsAgain) {
  GameFixture game;
  TwoRoomGame(game);
  game.Play({"save a", "load a"});
  EXPECT_EQ(game.Inventory(), "coin\r\ncoin\r\n");
}

// A score that is not negative is stored with a blank where the minus sign would be. The GAIN
// after the save moves the score away from the stored one, for example from -12 to -5, so the load
// must really set it. std::stoi skips the leading blank and stops at the line end.
TEST(SaveGame, ScoresAreStoredAsText) {
  const struct {
    const char* command;
    const char* stored;
  } cases[] = {{"", " 0\r\nhall\r\n"}, {"gain", " 7\r\nhall\r\n"}, {"lose5", "-12\r\nhall\r\n"}};
  for (const auto& c : cases) {
    GameFixture game;
    TwoRoomGame(game);
    game.Play({c.command, "save s", "gain", "load s"});
    EXPECT_EQ(Saved(game, "S.sav"), c.stored) << c.command;
    EXPECT_EQ(game.console.state.score, std::stoi(c.stored)) << c.command;
  }
}

// "a" and "A" name the same save, so the second SAVE replaces the coin-only inventory and the hall
// written by the first.
TEST(SaveGame, SavingAgainOverwritesBothFiles) {
  GameFixture game;
  TwoRoomGame(game);
  game.Play({"save a", "down", "take lamp", "save A"});
  EXPECT_EQ(Saved(game, "A.inv"), "coin\r\nlamp\r\n");
  EXPECT_EQ(Saved(game, "A.sav"), " 0\r\ncellar\r\n");
}

// A load applies its parts in order, inventory, score, room, and does not undo those already
// applied when a later one fails. So " 9" without a room line still sets the score to 9, while
// 40000, above the 16-bit limit of 32767, leaves it at 0 although the inventory is already
// replaced by the gem.
TEST(SaveGame, LoadFailuresKeepWhatTheyHaveNotReachedAndGoOnAtThePrompt) {
  const struct {
    const char* name;
    const char* inv;  // nullptr: file absent
    const char* sav;
    const char* inventoryAfter;
    int16_t scoreAfter;
  } cases[] = {
      {"never saved", nullptr, nullptr, "coin\r\n", 0},
      {"only the .inv", "gem\r\n", nullptr, "gem\r\n", 0},
      {"first line beyond 16 bits", "gem\r\n", "40000\r\ncellar\r\n", "gem\r\n", 0},
      {"no second line", "gem\r\n", " 9\r\n", "gem\r\n", 9},
      {"saved room without a file", "gem\r\n", " 4\r\nattic\r\n", "gem\r\n", 4},
  };
  for (const auto& c : cases) {
    GameFixture game;
    TwoRoomGame(game);
    if (c.inv) WriteFile(game.Path("SAVES/X.inv"), c.inv);
    if (c.sav) WriteFile(game.Path("SAVES/X.sav"), c.sav);
    game.Play({"load x", "look", "inv"});
    const std::string& transcript = game.console.transcript;
    // The LOOK after the message proves that the prompt works again and that the player is still
    // in the hall.
    EXPECT_NE(transcript.find("You> load x\nSavegame not found or corrupt.\n\nYou> look\nHall.\n"),
              std::string::npos)
        << c.name << "\n"
        << transcript;
    EXPECT_EQ(game.console.state.currentRoomId, "hall") << c.name;
    EXPECT_EQ(game.console.state.score, c.scoreAfter) << c.name;
    EXPECT_TRUE(game.ended) << c.name;
    // Channels 2 and 3 are the load's own and must be closed even when it fails halfway. Channel 1
    // is left out because the room file may stay open there.
    EXPECT_FALSE(IsChannelOpen(game.console.state, 2)) << c.name;
    EXPECT_FALSE(IsChannelOpen(game.console.state, 3)) << c.name;
    // LOOK gave one more coin.
    EXPECT_EQ(game.Inventory(), std::string(c.inventoryAfter) + "coin\r\n") << c.name;
  }
}

// The first failure must not use up the handling of the second, even with INV in between, and the
// move at the end shows that the game can still go on.
TEST(SaveGame, SecondFailedLoadShowsTheMessageOnceMore) {
  GameFixture game;
  TwoRoomGame(game);
  game.Play({"load x", "inv", "load x", "down"});
  EXPECT_NE(game.console.transcript.find(
                "You> load x\nSavegame not found or corrupt.\n\nYou> inv\nYou are carrying: "
                "coin.\n\nYou> load x\nSavegame not found or corrupt.\n\nYou> down\n"),
            std::string::npos)
      << game.console.transcript;
  EXPECT_EQ(game.console.state.currentRoomId, "cellar");
}

TEST(SaveGame, FirstLineThatIsNoNumberLoadsZero) {
  GameFixture game;
  TwoRoomGame(game);
  WriteFile(game.Path("SAVES/X.inv"), "");
  WriteFile(game.Path("SAVES/X.sav"), "lots\r\ncellar\r\n");
  game.Play({"gain", "load x"});
  EXPECT_EQ(game.console.state.score, 0);
  EXPECT_EQ(game.console.state.currentRoomId, "cellar");
}

// This hall gives nothing, so the gem can only come from the loaded file. "CHKITEM 1 gem" runs the
// SAY only while the gem is carried.
TEST(SaveGame, LoadRightAfterStartFindsTheLoadedItems) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {}, {"@TEST", "CHKITEM 1 gem", "SAY has gem", "END"});
  game.GlobalActions({"@NONE", "END"});
  game.MakeSaves();
  WriteFile(game.Path("SAVES/G.inv"), "gem\r\n");
  WriteFile(game.Path("SAVES/G.sav"), " 1\r\nhall\r\n");
  game.Play({"load g", "test"});
  EXPECT_NE(game.console.transcript.find("You> test\nhas gem\n"), std::string::npos);
}

TEST(SaveGame, FailedSaveGoesOnAtThePromptWhateverTrapWasArmed) {
  const struct {
    const char* name;
    const char* before;  // the command that decides the armed trap
  } cases[] = {{"after entering a room", ""},
               {"after INV", "inv"},
               {"after a failed LOAD", "load nothing"},
               {"after an action", "gain"}};
  for (const auto& c : cases) {
    GameFixture game;
    TwoRoomGame(game, /*withSaves=*/false);
    game.Play({c.before, "save x", "look", "gain"});
    const std::string& transcript = game.console.transcript;
    EXPECT_NE(transcript.find("You> save x\nSavegame could not be written.\n\nYou> look\nHall.\n"),
              std::string::npos)
        << c.name << "\n"
        << transcript;
    EXPECT_TRUE(game.ended);
    // The first 6 bytes are the coin from the start. LOOK and some of the commands may add to what
    // follows, so only the beginning is compared.
    EXPECT_EQ(game.Inventory().substr(0, 6), "coin\r\n") << c.name;
  }
}

// The save runs under its own trap and gives the one armed before back, whether it wrote the
// save or not, so that what follows fails as it would have without the save.
TEST(SaveGame, SavingLeavesThePreviousTrapArmed) {
  // SaveGame is called directly and not through the prompt, so the inventory file and the game
  // folder are set by hand. Nothing catches an exception here: a save that fails must return
  // normally, with the earlier trap armed again.
  for (bool withSaves : {true, false}) {
    for (Trap trap : {Trap::None, Trap::Reader, Trap::Inventory, Trap::Load}) {
      GameFixture game;
      TwoRoomGame(game, withSaves);
      WriteFile(game.Path("inv.vex"), "coin\r\n");
      GameState& state = game.console.state;
      state.gameFolder = game.folder();
      ArmTrap(state, trap);
      SaveGame(state, "X");
      EXPECT_EQ(state.trap.armed, trap) << int(trap) << (withSaves ? " saved" : " not saved");
      // The .sav exists exactly when the folder for it does, which proves that both the written
      // and the failed save were exercised.
      EXPECT_EQ(std::filesystem::exists(game.Path("SAVES/X.sav")), withSaves);
    }
  }
}

// Whichever file-system call of a load fails, the load leaves its channels free and no scratch
// copy behind. (The room file stays open unless its own close was the call that failed; the
// prompt opens it again when it needs it.)
TEST(SaveGame, ALoadBrokenOffAnywhereFreesItsChannels) {
  // Builds the state of a game in progress without playing one: an inventory on disk, and the
  // hall's file open on channel 1. Both the counting run and the failing runs use it, so their
  // calls come in the same order.
  auto setUp = [](GameFixture& game) {
    TwoRoomGame(game);
    WriteFile(game.Path("SAVES/X.inv"), "lamp\r\nrope\r\n");
    WriteFile(game.Path("SAVES/X.sav"), " 3\r\ncellar\r\n");
    WriteFile(game.Path("inv.vex"), "coin\r\n");
    GameState& state = game.console.state;
    state.gameFolder = game.folder();
    state.inventoryExists = 1;
    OpenChannel(state, "./" + game.folder() + "/rooms/hall.rm", 1, ChannelMode::Read);
  };
  // A first load without failures counts the file-system calls it makes, leaving out those of the
  // set-up. It ends by asking for the saved room through roomExit, not by an exception.
  long calls = 0;
  {
    GameFixture clean;
    setUp(clean);
    const long before = clean.console.files.faults.callCount;
    LoadGame(clean.console.state, "X");
    EXPECT_EQ(clean.console.state.roomExit.exit, RoomExit::ToRoom);
    EXPECT_EQ(clean.console.state.roomExit.roomId, "cellar");
    calls = clean.console.files.faults.callCount - before;
  }
  // With a count of zero the loop below would check nothing and still pass.
  ASSERT_GT(calls, 0);
  for (long k = 1; k <= calls; ++k) {
    GameFixture game;
    setUp(game);
    GameState& state = game.console.state;
    // Call numbers go on from the set-up, so k = 1 fails the first call the load itself makes.
    game.console.files.faults.failAtCall = game.console.files.faults.callCount + k;
    try {
      LoadGame(state, "X");
      continue;  // the failure did not stop the load: it entered the saved room
    } catch (const BackToPromptRequest&) {
    }
    // The failure is switched off before the checks and before the game is taken down.
    game.console.files.faults.failAtCall = 0;
    EXPECT_FALSE(IsChannelOpen(state, 2)) << "call " << k;
    EXPECT_FALSE(IsChannelOpen(state, 3)) << "call " << k;
    EXPECT_FALSE(std::filesystem::exists(InventoryScratchPath(game.folder()))) << "call " << k;
  }
}

TEST(SaveGame, SaveNameMayNotLeaveTheSavesFolder) {
  GameFixture game;
  TwoRoomGame(game);
  game.Play({"save ../x", "save ..\\x", "load ../x"});
  const std::string& transcript = game.console.transcript;
  EXPECT_NE(transcript.find("You> save ../x\nSavegame could not be written.\n"), std::string::npos);
  EXPECT_NE(transcript.find("You> load ../x\nSavegame not found or corrupt.\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(game.Path("X.sav")));
  EXPECT_FALSE(std::filesystem::exists(game.Path("X.inv")));
}

}  // namespace
}  // namespace lorvex::testing
