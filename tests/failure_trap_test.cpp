// The failure traps: what each one does with an end of file and with any other failure, and
// failures raised inside a trap's own steps.
#include "state/failure_trap.h"

#include <gtest/gtest.h>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "game_fixture.h"
#include "state/control.h"

namespace lorvex::testing {
namespace {

struct Traps {
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;
  Traps() {
    WriteFile("g/rooms/hall.rm", CrLfLines({"first", "second"}));
    WriteFile("g/act.vex", CrLfLines({"only"}));
    state.gameFolder = "g";
    state.currentRoomId = "hall";
    state.currentFileName = "hall.RM";
    console.TypeLines({""});  // the key of a "Press any key to exit..." wait
  }
  // Raises the failure; gives "continue", "end" or "prompt".
  std::string Outcome(int failure) {
    try {
      RaiseFailure(state, failure);
      return "continue";
    } catch (const ProgramEndRequest&) {
      return "end";
    } catch (const BackToPromptRequest&) {
      return "prompt";
    }
  }
};

TEST(FailureTrap, EachTrapAndOutcome) {
  const struct {
    Trap trap;
    int failure;
    const char* outcome;
    const char* shown;
  } cases[] = {
      {Trap::GameNotFound, kFileNotFound, "end", "Game not found\nPress any key to exit...\n"},
      {Trap::GameNotFound, kInputPastEndOfFile, "end",
       "Game not found\nPress any key to exit...\n"},
      {Trap::Reader, kInputPastEndOfFile, "continue", ""},
      {Trap::Reader, kOverflow, "end",
       "hall.RM file corrupted or not found.\nPress any key to exit...\n"},
      {Trap::Inventory, kInputPastEndOfFile, "continue", ""},
      {Trap::Inventory, kFileNotFound, "continue", ""},
      {Trap::Load, kFileNotFound, "prompt", "Savegame not found or corrupt.\n"},
      {Trap::Load, kInputPastEndOfFile, "prompt", "Savegame not found or corrupt.\n"},
      {Trap::None, kBadFileName, "continue", ""},
  };
  for (const auto& c : cases) {
    Traps traps;
    ArmTrap(traps.state, c.trap);
    EXPECT_EQ(traps.Outcome(c.failure), c.outcome) << int(c.trap) << " " << c.failure;
    EXPECT_EQ(traps.console.transcript, c.shown) << int(c.trap) << " " << c.failure;
  }
}

TEST(FailureTrap, ReaderEndOfFileRewindsTheRoomFileWhicheverChannelEnded) {
  Traps traps;
  GameState& state = traps.state;
  OpenChannel(state, "./g/rooms/hall.rm", 1, ChannelMode::Read);
  OpenChannel(state, "./g/act.vex", 5, ChannelMode::Read);
  std::string field;
  ReadNextField(state, 1, field);
  ReadNextField(state, 1, field);
  EXPECT_EQ(field, "second");
  ReadNextField(state, 5, field);
  EXPECT_FALSE(ReadNextField(state, 5, field));  // the global file ends here
  EXPECT_EQ(field, "");
  EXPECT_TRUE(AtEndOfFile(state, 5));  // it stays at its end
  ReadNextField(state, 1, field);      // while the room file starts again at its top
  EXPECT_EQ(field, "first");
}

TEST(FailureTrap, InventoryTrapBranches) {
  Traps traps;
  GameState& state = traps.state;
  WriteFile("g/inv.vex", "key\r\n");
  ArmTrap(state, Trap::Inventory);
  OpenChannel(state, "./g/inv.vex", 2, ChannelMode::Read);
  std::string field;
  ReadField(state, 2, field);
  const long before = state.trap.failureCount;
  ReadField(state, 2, field);  // the end of the file
  EXPECT_EQ(state.trap.failureCount, before + 1);
  EXPECT_FALSE(AtEndOfFile(state, 2));  // rewound
  CloseChannel(state, 2);

  std::filesystem::remove("g/inv.vex");
  OpenChannel(state, "./g/inv.vex", 2, ChannelMode::Read);  // missing: the trap creates it
  EXPECT_FALSE(IsChannelOpen(state, 2));
  EXPECT_EQ(ReadFile("g/inv.vex"), "");
  EXPECT_EQ(state.inventoryExists, 1);
}

TEST(FailureTrap, LoadTrapGoesBackToThePromptKeepingTheRoomFile) {
  Traps traps;
  GameState& state = traps.state;
  OpenChannel(state, "./g/rooms/hall.rm", 1, ChannelMode::Read);
  ArmTrap(state, Trap::Load);
  EXPECT_EQ(traps.Outcome(kOverflow), "prompt");
  EXPECT_TRUE(IsChannelOpen(state, 1));
}

TEST(FailureTrap, FailuresInsideATrapGoToNoTrapAndNeverLoop) {
  {
    // The reader trap rewinds channel 1 while it is closed.
    Traps traps;
    ArmTrap(traps.state, Trap::Reader);
    EXPECT_EQ(traps.Outcome(kInputPastEndOfFile), "continue");
    EXPECT_EQ(traps.state.trap.failureCount, 2);
  }
  {
    // The inventory trap cannot create the file: its folder is missing.
    Traps traps;
    traps.state.gameFolder = "missing";
    ArmTrap(traps.state, Trap::Inventory);
    EXPECT_EQ(traps.Outcome(kFileNotFound), "continue");
    EXPECT_FALSE(std::filesystem::exists("missing"));
    EXPECT_EQ(traps.state.inventoryExists, 1);
    EXPECT_EQ(traps.Outcome(kFileNotFound), "continue");  // and the next failure is handled again
    EXPECT_FALSE(traps.state.trap.handling);
  }
}

}  // namespace
}  // namespace lorvex::testing
