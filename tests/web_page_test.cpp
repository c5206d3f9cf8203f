// The browser host's plain parts: key mapping, glyphs, rows, changed rows, the live region's
// text, and its file system's renames and path rule.
#include "platform/web_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/code_page.h"
#include "platform/web_file_system.h"
#include "test_support.h"

namespace lorvex {
namespace {

using testing::PrintTo;

// One key press and the code it should give. A press with a character has an empty name; a named
// key such as ArrowLeft has 0 for the character. The modifiers are bits joined with |, so AltGr
// appears as kBrowserCtrl | kBrowserAlt.
struct KeyCase {
  char32_t character;
  const char* name;
  unsigned modifiers;
  int expected;
};

TEST(WebKeys, MapToTheTerminalsKeyCodes) {
  const KeyCase cases[] = {
      {U'a', "", 0, 'a'},
      {U'A', "", 0, 'A'},
      {U' ', "", 0, ' '},
      {U'\u00E9', "", 0, 0x82},               // a letter of the code page gives its byte
      {U'\u20AC', "", 0, kKeyLeftToBrowser},  // no byte shows this character
      {U'c', "", kBrowserCtrl, 3},
      {U'C', "", kBrowserCtrl, 3},
      {U'z', "", kBrowserCtrl, 26},
      {U'[', "", kBrowserCtrl, 27},
      {U'\\', "", kBrowserCtrl, 28},
      {U']', "", kBrowserCtrl, 29},
      {U'1', "", kBrowserCtrl, kKeyOther},
      {U'c', "", kBrowserMeta, kKeyLeftToBrowser},
      {U'@', "", kBrowserCtrl | kBrowserAlt, '@'},  // AltGr types
      {U'x', "", kBrowserAlt, 'x'},
      {0, "ArrowLeft", 0, kKeyLeft},
      {0, "ArrowLeft", kBrowserCtrl, kKeyCtrlLeft},
      {0, "ArrowRight", kBrowserCtrl, kKeyCtrlRight},
      {0, "ArrowUp", 0, kKeyUp},
      {0, "ArrowDown", 0, kKeyDown},
      {0, "Home", 0, kKeyHome},
      {0, "Home", kBrowserCtrl, kKeyCtrlHome},
      {0, "End", 0, kKeyEnd},
      {0, "End", kBrowserCtrl, kKeyCtrlEnd},
      {0, "Insert", 0, kKeyInsert},
      {0, "Delete", 0, kKeyDelete},
      {0, "Escape", 0, 27},
      {0, "Backspace", 0, 8},
      {0, "Tab", 0, 9},
      {0, "Enter", 0, 13},
      {0, "Shift", 0, kKeyModifier},
      {0, "Control", kBrowserCtrl, kKeyModifier},
      {0, "Alt", kBrowserAlt, kKeyModifier},
      {0, "F1", 0, kKeyOther},
      {0, "PageUp", 0, kKeyOther},
      {0, "ArrowLeft", kBrowserAlt, kKeyLeftToBrowser},  // the browser's "back"
      {0, "Dead", 0, kKeyLeftToBrowser},
      {0, "Unidentified", 0, kKeyLeftToBrowser},
  };
  for (const KeyCase& key : cases) {
    // The hex manipulator stays in force for the rest of the message, so the modifiers print in
    // hex too.
    EXPECT_EQ(BrowserKeyToKeyCode(key.character, key.name, key.modifiers), key.expected)
        << "character U+" << std::hex << uint32_t(key.character) << " name " << key.name
        << " modifiers " << key.modifiers;
  }
}

TEST(WebKeys, EveryGlyphTypedGivesItsByte) {
  // Starts at 1 because byte 0 shows as a space, like byte 32: typing a space gives 32, so 0
  // cannot come back from its own glyph.
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(BrowserKeyToKeyCode(CodePageToUnicode(uint8_t(byte)), "", 0), byte) << byte;
}

// Checks the glyph table against the code page's own mapping, so that what the page draws and what
// a typed character turns into rest on the same characters.
TEST(WebGlyphs, OneVisibleCharacterForEveryByte) {
  std::set<std::string> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string& glyph = GlyphOf(uint8_t(byte));
    std::string expected;
    AppendUtf8(expected, CodePageToUnicode(uint8_t(byte)));
    EXPECT_EQ(glyph, expected) << byte;
    const char32_t character = CodePageToUnicode(uint8_t(byte));
    // Rules out U+0000 to U+001F and U+007F to U+009F, the control characters, which a page would
    // not draw. U+00A0 is the first one allowed again above them.
    EXPECT_FALSE(character < 0x20 || (character >= 0x7F && character < 0xA0)) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, std::string(1, char(byte)));
    }
    // Byte 0 stays out of the set: its glyph is the space, and putting it in first would make byte
    // 32 count as a duplicate.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " twice";
    }
  }
  EXPECT_EQ(GlyphOf(0), " ");
  // A text of bytes is the glyphs one after another, after what was there.
  std::string bytes, expected = "before";
  // Counting down puts byte 0 last, inside a string that knows its own length. Code that stopped
  // at a zero byte would lose the final space and fail the comparison.
  for (int byte = 255; byte >= 0; --byte) {
    bytes += char(byte);
    expected += GlyphOf(uint8_t(byte));
  }
  std::string text = "before";
  AppendGlyphs(text, bytes);
  EXPECT_EQ(text, expected);
}

// Rows and columns count from 1. Row 1 gets its colours here, while row 3 keeps those of a new
// Screen, so the two colour strings differ in their letter.
TEST(WebRows, GlyphsColoursAndChanges) {
  Screen screen;
  for (int column = 1; column <= kScreenColumns; ++column)
    screen.At(1, column) = Cell{' ', kBlack, kLightGrey};
  screen.At(1, 2).character = 'T';
  screen.At(3, 1).character = 0xB0;
  screen.At(3, 2).character = 0x01;
  // One letter or glyph per column: a space, the T and 78 spaces make the 80 columns.
  EXPECT_EQ(RowGlyphs(screen, 1), " T" + std::string(78, ' '));
  EXPECT_EQ(RowColours(screen, 1), std::string(80, 's'));
  // The glyphs are UTF-8, so this row is 80 characters but 84 bytes: two glyphs of three bytes
  // each and 78 spaces. Byte offsets into a row are therefore not columns.
  EXPECT_EQ(RowGlyphs(screen, 3), "\u2591\u263A" + std::string(78, ' '));
  EXPECT_EQ(RowColours(screen, 3), std::string(80, 't'));

  ChangedRows changed;
  // With no earlier screen to compare with, the first Take gives all the rows. It also remembers
  // what it saw, which is why the same screen gives none the second time.
  EXPECT_EQ(changed.Take(screen).size(), size_t(kScreenRows));
  EXPECT_TRUE(changed.Take(screen).empty());
  screen.At(25, 80).character = 'x';
  screen.At(7, 1).foreground = kBlack;
  screen.cursorRow = 9;  // the cursor is drawn on its own
  // The rows come in ascending order, not in the order they changed: row 25 was changed before row
  // 7. A change of colour alone is enough for row 7, and the moved cursor does not bring in row 9.
  EXPECT_EQ(changed.Take(screen), (std::vector<int>{7, 25}));
}

// Printed text and the status line are kept apart: text, echo and line ends gather in Printed,
// while a status line replaces the last one and raises a flag. Both come out as UTF-8, so byte
// 0x01 becomes U+263A.
TEST(WebLiveRegion, PrintedTextLineEndsAndTheStatusLine) {
  LiveRegionLines live;
  live.Take(TranscriptEvent::Text, "Name> ");
  live.Take(TranscriptEvent::Echo, "look\x01");
  live.Take(TranscriptEvent::LineEnd, "");
  live.Take(TranscriptEvent::StatusLine, "Hall | 0/5");  // at a line start: no line end first
  EXPECT_TRUE(live.TakeStatusLineChange());
  // Asking for the change also clears it, so a second question without a new status line says no.
  EXPECT_FALSE(live.TakeStatusLineChange());
  EXPECT_EQ(live.StatusLine(), "Hall | 0/5");
  live.Take(TranscriptEvent::Text, "Press");
  live.Take(TranscriptEvent::StatusLine, "Hall \x02 1/5");  // ends the open line first
  live.Take(TranscriptEvent::Text, "");
  // The line end after "Press" comes from the status line that followed it. The empty text after
  // that adds nothing.
  EXPECT_EQ(live.Printed(), "Name> look\u263A\nPress\n");
  EXPECT_TRUE(live.TakeStatusLineChange());
  EXPECT_EQ(live.StatusLine(), "Hall \u263B 1/5");
  live.ClearPrinted();
  // Clearing drops the gathered text only. A line end that comes next is still added, even with
  // nothing before it.
  live.Take(TranscriptEvent::LineEnd, "");
  live.Take(TranscriptEvent::Text, "x");
  EXPECT_EQ(live.Printed(), "\nx");
}

TEST(WebFileSystemPaths, StayBelowTheCurrentFolder) {
  // The rule looks at whole path components: "a..b/c" and "..x" merely contain two dots and pass.
  for (const char* path : {"tmpinv", "./game/int.vex", "game/SAVES/a.sav", ".", "a..b/c", "..x"})
    EXPECT_TRUE(StaysBelowCurrentFolder(path)) << path;
  // A ".." component is refused even where it would not leave: "game/.." leads back to the current
  // folder itself, and is still turned down.
  for (const char* path : {"", "/etc/passwd", "..", "../x", "game/../../x", "game/.."})
    EXPECT_FALSE(StaysBelowCurrentFolder(path)) << path;
}

TEST(WebFileSystemRename, NoReplaceKeepsBothFiles) {
  // Declared before the file system, so that relative names already resolve in the scratch folder,
  // and the folder is removed only after the file system is gone.
  testing::ScratchFolder scratch;
  WebFileSystem files;
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before the calls below look at it.
  std::ofstream("old") << "old";
  std::ofstream("new") << "new";
  EXPECT_EQ(files.Rename("old", "new", false), HostError::Exists);
  EXPECT_EQ(testing::ReadFile("old").value_or(""), "old");
  EXPECT_EQ(testing::ReadFile("new").value_or(""), "new");
  EXPECT_EQ(files.Rename("old", "new", true), HostError::None);
  EXPECT_EQ(testing::ReadFile("new").value_or(""), "old");
  // The rename above moved "old" away, so the source is missing here. The next call has its source
  // but no folder to put it in, which is a different error.
  EXPECT_EQ(files.Rename("old", "other", false), HostError::NotFound);
  EXPECT_EQ(files.Rename("new", "missing/other", false), HostError::FolderMissing);
  EXPECT_EQ(files.Rename("new", "../escape", true), HostError::AccessDenied);
  EXPECT_EQ(files.Rename("new", "fresh", false), HostError::None);
  EXPECT_EQ(testing::ReadFile("fresh").value_or(""), "old");
}

// A writer's size must grow with a write past the end and stay put with one inside, also while a
// reader has the same file open.
TEST(WebFileSystemSizes, FollowTheWritesOfAnOpenFile) {
  testing::ScratchFolder scratch;
  WebFileSystem files;
  std::ofstream("data") << "12345";
  int reader = -1, writer = -1;
  ASSERT_EQ(files.Open("data", OpenKind::Read, reader), HostError::None);
  ASSERT_EQ(files.Open("data", OpenKind::WriteKeep, writer), HostError::None);
  uint64_t size = 0;
  ASSERT_EQ(files.FileSize(writer, size), HostError::None);
  EXPECT_EQ(size, 5u);
  // Six bytes from offset 3 end at 9, past the old end of 5, so the size becomes 9. The one byte
  // at offset 0 ends at 1 and leaves it there.
  ASSERT_EQ(files.WriteAt(writer, 3, "abcdef", 6), HostError::None);
  ASSERT_EQ(files.WriteAt(writer, 0, "x", 1), HostError::None);  // inside: no change
  ASSERT_EQ(files.FileSize(writer, size), HostError::None);
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(files.Close(writer), HostError::None);
  EXPECT_EQ(files.Close(reader), HostError::None);
  // WriteEmpty cuts the file to nothing at the open, before any write, whereas WriteKeep above
  // left its five bytes.
  ASSERT_EQ(files.Open("data", OpenKind::WriteEmpty, writer), HostError::None);
  ASSERT_EQ(files.FileSize(writer, size), HostError::None);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(files.Close(writer), HostError::None);
  std::filesystem::create_directory("folder");
  EXPECT_EQ(files.Open("folder", OpenKind::Read, reader), HostError::AccessDenied);
}

TEST(WebFileSystemListings, FollowTheChangesMadeThroughIt) {
  testing::ScratchFolder scratch;
  WebFileSystem files;
  std::ofstream("one") << "1";
  // Each call asks for the listing afresh and returns a set, so the order in which the folder
  // gives its entries does not matter.
  const auto names = [&] {
    std::vector<FolderEntry> entries;
    EXPECT_EQ(files.ListFolder(".", entries), HostError::None);
    std::set<std::string> found;
    for (const FolderEntry& entry : entries) found.insert(entry.name);
    return found;
  };
  EXPECT_EQ(names(), (std::set<std::string>{"one"}));
  int handle = -1;
  ASSERT_EQ(files.Open("two", OpenKind::WriteKeep, handle), HostError::None);
  EXPECT_EQ(files.Close(handle), HostError::None);
  EXPECT_EQ(names(), (std::set<std::string>{"one", "two"}));
  EXPECT_EQ(files.Rename("two", "three", false), HostError::None);
  EXPECT_EQ(names(), (std::set<std::string>{"one", "three"}));
  EXPECT_EQ(files.Remove("one"), HostError::None);
  EXPECT_EQ(names(), (std::set<std::string>{"three"}));
  // This stream goes around the file system object, which has no way to notice the new file. The
  // kept listing has to be dropped by hand before the next look.
  std::ofstream("from-outside") << "x";
  files.ForgetListings();
  EXPECT_EQ(names(), (std::set<std::string>{"from-outside", "three"}));
  // A name looked up as spelled comes alone; spelled otherwise, with the whole listing.
  std::vector<FolderEntry> found;
  ASSERT_EQ(files.LookUp(".", "three", found), HostError::None);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].name == "three" && found[0].isPlainFile && !found[0].isFolder);
  // The result vector is replaced and not added to: after the one entry of the lookup before, it
  // holds exactly the folder's two files.
  ASSERT_EQ(files.LookUp(".", "THREE", found), HostError::None);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(files.LookUp("missing", "three", found), HostError::FolderMissing);
}

// A room outside the kept folder and a save in it, in the current folder.
void MakeRoomAndKeptSave() {
  // The folders must come first: an output stream does not create them, and it would fail here
  // without a word. Folders that already exist are no error.
  std::filesystem::create_directories("game/rooms");
  std::filesystem::create_directory("kept");
  std::ofstream("game/rooms/hall.rm") << "hall";
  std::ofstream("kept/a.sav") << "saved";
}

// A storage that keeps the folder "kept" and has nothing new to give back.
WebFileSystem::Storage KeepingOnlyKept() {
  // Looking for "kept" backwards from position 0 tries that position only, which makes it a prefix
  // test: "kept/a.sav" is kept and "game/rooms/hall.rm" is not. A false from reread says that the
  // storage brought nothing new.
  return {
      .keeps = [](const std::string& path) { return path.rfind("kept", 0) == 0; },
      .changed = [](const std::string&) {},
      .write = [] { return HostError::None; },
      .reread = [](const std::string&) { return false; },
  };
}

// Files outside the kept folders are read once and then from memory; every change made through
// the calls, and the page's word that files changed, makes them read again.
TEST(WebFileSystemReads, ACopyFollowsEveryChange) {
  testing::ScratchFolder scratch;
  MakeRoomAndKeptSave();
  WebFileSystem files(KeepingOnlyKept());
  // Opens, measures, reads and closes in one go. The buffer has four bytes more than the reported
  // size, so a read that gives more or fewer bytes than FileSize promised is caught by the
  // comparison of sizes.
  const auto read = [&](const std::string& path) {
    int handle = -1;
    EXPECT_EQ(files.Open(path, OpenKind::Read, handle), HostError::None) << path;
    uint64_t size = 0;
    EXPECT_EQ(files.FileSize(handle, size), HostError::None);
    std::string bytes(size_t(size) + 4, '?');
    size_t got = 0;
    EXPECT_EQ(files.ReadAt(handle, 0, bytes.data(), bytes.size(), got), HostError::None);
    EXPECT_EQ(files.Close(handle), HostError::None);
    bytes.resize(got);
    EXPECT_EQ(bytes.size(), size) << path;
    return bytes;
  };
  EXPECT_EQ(read("game/rooms/hall.rm"), "hall");
  std::ofstream("game/rooms/hall.rm") << "changed from outside";
  // The old text proves that this read came from memory. ForgetListings drops such copies along
  // with the listings, so the next read sees the change.
  EXPECT_EQ(read("game/rooms/hall.rm"), "hall");
  files.ForgetListings();
  EXPECT_EQ(read("game/rooms/hall.rm"), "changed from outside");
  EXPECT_EQ(read("./game/rooms/hall.rm"), "changed from outside");
  // A write under another spelling of the path is seen under both.
  int writer = -1;
  ASSERT_EQ(files.Open("./game/rooms/hall.rm", OpenKind::WriteEmpty, writer), HostError::None);
  ASSERT_EQ(files.WriteAt(writer, 0, "new", 3), HostError::None);
  EXPECT_EQ(files.Close(writer), HostError::None);
  EXPECT_EQ(read("game/rooms/hall.rm"), "new");
  ASSERT_EQ(files.Open("game/rooms/hall.rm", OpenKind::WriteKeep, writer), HostError::None);
  // Reads while the writer is open but has not written yet. The bytes must still be right after
  // the write that follows, so a copy taken at this moment must not outlive it: "new" with "er" at
  // offset 3 gives "newer".
  EXPECT_EQ(read("game/rooms/hall.rm"), "new");
  ASSERT_EQ(files.WriteAt(writer, 3, "er", 2), HostError::None);
  EXPECT_EQ(files.Close(writer), HostError::None);
  EXPECT_EQ(read("./game/rooms/hall.rm"), "newer");
  std::ofstream("game/rooms/other.rm") << "other";
  // Read once before the rename so that both names have been read already. Afterwards the target
  // must give the moved file's bytes, not its own earlier ones.
  EXPECT_EQ(read("game/rooms/other.rm"), "other");
  ASSERT_EQ(files.Rename("game/rooms/other.rm", "game/rooms/hall.rm", true), HostError::None);
  EXPECT_EQ(read("game/rooms/hall.rm"), "other");
  ASSERT_EQ(files.Remove("game/rooms/hall.rm"), HostError::None);
  int handle = -1;
  // A removed file must not go on opening from memory. A missing file, a missing folder and a
  // folder opened as a file each give an error of their own.
  EXPECT_EQ(files.Open("game/rooms/hall.rm", OpenKind::Read, handle), HostError::NotFound);
  EXPECT_EQ(files.Open("game/none/hall.rm", OpenKind::Read, handle), HostError::FolderMissing);
  EXPECT_EQ(files.Open("game/rooms", OpenKind::Read, handle), HostError::AccessDenied);
  // A kept file is read from the file system at every open: another page may have changed it.
  EXPECT_EQ(read("kept/a.sav"), "saved");
  std::ofstream("kept/a.sav") << "saved again";
  EXPECT_EQ(read("kept/a.sav"), "saved again");
  // So is a file too large to copy.
  const uintmax_t large = (uintmax_t(16) << 20) + 2;
  std::ofstream("game/large.vex") << "x";
  // Growing a file this way fills it with zero bytes, so the last byte is '\0' without 16 MiB
  // being written here.
  std::filesystem::resize_file("game/large.vex", large);
  ASSERT_EQ(files.Open("game/large.vex", OpenKind::Read, handle), HostError::None);
  uint64_t size = 0;
  ASSERT_EQ(files.FileSize(handle, size), HostError::None);
  EXPECT_EQ(size, large);
  char tail[4] = {'?', '?', '?', '?'};
  size_t got = 0;
  // One byte is left from this offset, so a request for four gives one and no error. The '?' put
  // in beforehand shows that the zero was really read.
  ASSERT_EQ(files.ReadAt(handle, large - 1, tail, sizeof tail, got), HostError::None);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(tail[0], '\0');
  // Opening for both input and output keeps the contents; output alone would empty the file. The
  // change is made behind the open handle, and the handle sees it.
  std::fstream("game/large.vex", std::ios::in | std::ios::out) << "y";
  ASSERT_EQ(files.ReadAt(handle, 0, tail, 1, got), HostError::None);
  EXPECT_EQ(tail[0], 'y');
  EXPECT_EQ(files.Close(handle), HostError::None);
}

// The one-call open takes a file outside the kept folders whose names are spelled as they are,
// and leaves everything else to the walk name by name.
TEST(WebFileSystemReads, TheOneCallOpenTakesOnlyAFileSpelledAsItIs) {
  testing::ScratchFolder scratch;
  // A folder with the name of a room file, to show that a matching name is not enough.
  std::filesystem::create_directories("game/rooms/folder.rm");
  MakeRoomAndKeptSave();
  WebFileSystem files(KeepingOnlyKept());
  for (const char* path : {"game/rooms/HALL.rm", "Game/rooms/hall.rm", "game/rooms/folder.rm",
                           "game/rooms/none.rm", "game/rooms/hall.rm/x", "game/rooms/",
                           "../game/rooms/hall.rm", "/etc/passwd", "", "kept/a.sav"}) {
    // Starts at a value that is neither -1 nor a result of the call, so the check shows that the
    // call itself set it. A path it does not take is no error: it returns None with handle -1.
    int handle = 7;
    FolderEntry entry;
    EXPECT_EQ(files.OpenAsSpelled(path, handle, entry), HostError::None) << path;
    EXPECT_EQ(handle, -1) << path;
  }
  int handle = -1;
  FolderEntry entry;
  ASSERT_EQ(files.OpenAsSpelled("./game/rooms/hall.rm", handle, entry), HostError::None);
  ASSERT_GE(handle, 0);
  // The entry carries the last component alone, without the folders or the "./" in front.
  EXPECT_TRUE(entry.name == "hall.rm" && entry.isPlainFile && !entry.isFolder);
  char bytes[8];
  size_t got = 0;
  ASSERT_EQ(files.ReadAt(handle, 1, bytes, sizeof bytes, got), HostError::None);
  EXPECT_EQ(std::string(bytes, got), "all");
  // The handle is for reading only, and a write through it must fail.
  EXPECT_NE(files.WriteAt(handle, 0, "x", 1), HostError::None);
  EXPECT_EQ(files.Close(handle), HostError::None);
}

TEST(WebFileSystemStorage, KeptFilesAreReportedWrittenAndReread) {
  testing::ScratchFolder scratch;
  std::filesystem::create_directory("kept");
  // The callbacks below hold references to these variables, so they are declared before the file
  // system and outlive it.
  std::vector<std::string> changed;
  int writes = 0, rereads = 0;
  bool storageHasNewFiles = false;
  WebFileSystem files({
      .keeps = [](const std::string& path) { return path.rfind("kept", 0) == 0; },
      .changed = [&](const std::string& path) { changed.push_back(path); },
      .write =
          [&] {
            ++writes;
            return HostError::None;
          },
      .reread =
          [&](const std::string&) {
            ++rereads;
            // Plays a storage that brings in a file from elsewhere: it is written around the file
            // system object, and the true returned tells that object to list the folder again.
            if (!storageHasNewFiles) return false;
            std::ofstream("kept/from-another-page") << "x";
            return true;
          },
  });
  int handle = -1;
  ASSERT_EQ(files.Open("kept/a", OpenKind::CreateFresh, handle), HostError::None);
  ASSERT_EQ(files.WriteAt(handle, 0, "1", 1), HostError::None);
  EXPECT_EQ(files.Sync(handle), HostError::None);
  EXPECT_EQ(files.Close(handle), HostError::None);
  EXPECT_EQ(files.Rename("kept/a", "kept/b", true), HostError::None);
  EXPECT_EQ(files.SyncFolder("kept"), HostError::None);
  EXPECT_EQ(files.Remove("kept/b"), HostError::None);
  // A file outside the kept folders is synced as on a disk, unreported.
  ASSERT_EQ(files.Open("plain", OpenKind::WriteEmpty, handle), HostError::None);
  EXPECT_EQ(files.Sync(handle), HostError::None);
  EXPECT_EQ(files.Close(handle), HostError::None);
  // Repeated reports are kept, in order: those for "kept/a" up to its rename, then those for
  // "kept/b". "plain" does not appear.
  EXPECT_EQ(changed, (std::vector<std::string>{"kept/a", "kept/a", "kept/a", "kept/b", "kept/b"}));
  // One write for the sync of the kept file and one for the sync of its folder; the sync of
  // "plain" adds none.
  EXPECT_EQ(writes, 2);
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files.ListFolder("kept", entries), HostError::None);
  EXPECT_TRUE(entries.empty());
  storageHasNewFiles = true;  // the listing kept is stale once the storage brought files
  ASSERT_EQ(files.ListFolder("kept", entries), HostError::None);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "from-another-page");
  ASSERT_EQ(files.ListFolder(".", entries), HostError::None);
  // The two listings of "kept" asked the storage once each. Listing ".", which is not kept, did
  // not ask, and neither did the opens and renames before.
  EXPECT_EQ(rereads, 2);
}

}  // namespace
}  // namespace lorvex
