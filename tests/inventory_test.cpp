// The inventory store over a real file: tests, additions, removals, clearing, and the traps
// that answer a missing file.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "inventory/inventory_store.h"
#include "state/failure_trap.h"

namespace lorvex::testing {
namespace {

// Runs the inventory functions against a real g/inv.vex and compares the bytes left on disk. Each
// test builds a fresh Store, whose constructor makes the game folder, points the state at it and
// arms the reader trap. Tests that need a starting inventory write the file and set
// inventoryExists by hand, since the two are separate and can disagree. File() answers "<missing>"
// for an absent file, so an empty inventory is never mistaken for no file.
struct Store {
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;
  Store() {
    std::filesystem::create_directories("g");
    state.gameFolder = std::string("g");
    ArmTrap(state, Trap::Reader);
  }
  std::string File() { return ReadFile("g/inv.vex").value_or("<missing>"); }
};

TEST(InventoryStore, NewGameCarriesNothingAndHasAnEmptyFile) {
  Store store;
  ClearInventory(store.state);
  EXPECT_EQ(store.File(), "");
  EXPECT_FALSE(HasItem(store.state, "key"));
  EXPECT_EQ(store.state.inventoryExists, 0);
}

TEST(InventoryStore, ItemsAreExactWholeFields) {
  Store store;
  ClearInventory(store.state);
  // The second "key" is appended like the first: adding does not look for duplicates.
  for (const char* item : {"key", "$door-open", "a,b", " padded", "key"})
    AddItem(store.state, item);
  EXPECT_EQ(store.File(), "key\r\n$door-open\r\na,b\r\n padded\r\nkey\r\n");
  // A stored line is read back as comma-separated fields without leading blanks. So "a,b" is found
  // as "a" but not as "a,b", and " padded" only as "padded". Case counts, and an empty name
  // matches nothing.
  const struct {
    const char* item;
    bool carried;
  } cases[] = {{"key", true}, {"Key", false},     {"$door-open", true}, {"a,b", false},
               {"a", true},   {" padded", false}, {"padded", true},     {"", false}};
  for (const auto& c : cases) EXPECT_EQ(HasItem(store.state, c.item), c.carried) << c.item;
  // Lookups that stop early on a match must close the inventory channel just like those that reach
  // the end.
  EXPECT_FALSE(IsChannelOpen(store.state, 2));
}

TEST(InventoryStore, RemoveTakesEveryCopyKeepsOrderAndSplitsCommaLines) {
  Store store;
  // The line x,y is read as two fields and each is written back on its own line, so a removal also
  // rewrites lines it does not remove.
  WriteFile("g/inv.vex", "key\r\nlamp\r\nx,y\r\nkey\r\nrope\r\n");
  store.state.inventoryExists = 1;
  HasItem(store.state, "key");
  RemoveItem(store.state, "key");
  EXPECT_EQ(store.File(), "lamp\r\nx\r\ny\r\nrope\r\n");
  EXPECT_FALSE(std::filesystem::exists("tmpinv"));
  EXPECT_FALSE(std::filesystem::exists("g/tmpinv"));
}

TEST(InventoryStore, LeftOverScratchFileNeverReachesTheInventory) {
  Store store;
  WriteFile("g/inv.vex", "key\r\nlamp\r\n");
  // If the removal appended to this file instead of starting it afresh, both names would turn up
  // in inv.vex.
  WriteFile("g/tmpinv", "stolen\r\ngoods\r\n");
  store.state.inventoryExists = 1;
  HasItem(store.state, "lamp");
  RemoveItem(store.state, "lamp");
  EXPECT_EQ(store.File(), "key\r\n");
}

TEST(InventoryStore, MissingFileIsCreatedEmptyByTheInventoryTrap) {
  Store store;
  // The flag claims an inventory while no file exists, so the lookup has to go through the trap.
  store.state.inventoryExists = 1;
  EXPECT_FALSE(HasItem(store.state, "key"));
  EXPECT_EQ(store.File(), "");
  EXPECT_FALSE(IsChannelOpen(store.state, 2));
}

TEST(InventoryStore, AnEndOfFileOnAnotherChannelDoesNotHideItems) {
  Store store;
  WriteFile("g/inv.vex", "key\r\n");
  WriteFile("g/rooms/r.rm", "only\r\n");
  store.state.inventoryExists = 1;
  OpenChannel(store.state, "./g/rooms/r.rm", 1, ChannelMode::Read);
  EXPECT_FALSE(HasItem(store.state, "lamp"));  // leaves the inventory trap armed
  std::string field;
  ReadField(store.state, 1, field);
  // The file holds one field, so this second read runs past its end on channel 1. The lookup below
  // must still search inv.vex on its own channel.
  ReadField(store.state, 1, field);  // the room file ends under the inventory trap
  EXPECT_TRUE(HasItem(store.state, "key"));
}

TEST(InventoryStore, ClearEmptiesWithoutTouchingTheFlags) {
  Store store;
  WriteFile("g/inv.vex", "key\r\n");
  store.state.inventoryExists = 1;
  ClearInventory(store.state);
  EXPECT_EQ(store.File(), "");
  // The flag stays as it was: 1 here, and 0 in the new-game test.
  EXPECT_EQ(store.state.inventoryExists, 1);
}

// On a disk that tells letter case apart: the file an open finds is emptied in place and every
// other spelling goes, so no old item can be found under another one later.
TEST(InventoryStore, ClearLeavesOneEmptyFileWhateverSpellingsThereWere) {
  // The exact spelling wins when present; a lone INV.VEX keeps its own name instead of being
  // joined by a new inv.vex.
  const struct {
    std::vector<const char*> spellings;
    const char* kept;
  } cases[] = {{{"inv.vex", "INV.VEX", "Inv.Vex"}, "inv.vex"}, {{"INV.VEX"}, "INV.VEX"}};
  for (const auto& c : cases) {
    Store store;
    for (const char* name : c.spellings) WriteFile(std::string("g/") + name, "old\r\n");
    ClearInventory(store.state);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("g"))
      left.push_back(entry.path().filename().string());
    // Comparing the whole listing also catches stray files, and with one expected entry the
    // directory order does not matter.
    EXPECT_EQ(left, std::vector<std::string>{c.kept}) << c.kept;
    EXPECT_EQ(ReadFile(std::string("g/") + c.kept), "") << c.kept;
    EXPECT_FALSE(std::filesystem::exists("tmpinv"));
    EXPECT_FALSE(std::filesystem::exists("g/tmpinv"));
  }
}

}  // namespace
}  // namespace lorvex::testing
