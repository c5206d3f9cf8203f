// The host's file systems: the POSIX one's error kinds and listing, and the fault-injecting one
// that the channel, fault-injection and fuzz tests drive.
#include "host/file_system.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_system_errors.h"
#include "platform/posix_file_system.h"
#include "platform/web_file_system.h"
#include "tests/fault_injecting_file_system.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

namespace fs = std::filesystem;
using testing::LowestFreeDescriptor;
using testing::OpenDescriptors;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(FaultInjectingFileSystem, InjectedCallFailsAndDoesNothing) {
  ScratchFolder scratch;
  PosixFileSystem posix;
  FaultInjectingFileSystem files(posix);
  files.faults.failAtCall = 2;
  files.faults.injectedError = HostError::DiskFull;
  std::vector<FolderEntry> entries;
  EXPECT_EQ(files.ListFolder(".", entries), HostError::None);
  int handle = -1;
  EXPECT_EQ(files.Open("new.txt", OpenKind::WriteEmpty, handle), HostError::DiskFull);
  EXPECT_FALSE(fs::exists("new.txt"));
  EXPECT_EQ(files.Open("new.txt", OpenKind::WriteEmpty, handle), HostError::None);
  EXPECT_EQ(files.faults.callCount, 3);
  EXPECT_EQ(files.Close(handle), HostError::None);
}

TEST(FaultInjectingFileSystem, AFailingCloseStillReleasesTheHandle) {
  ScratchFolder scratch;
  PosixFileSystem posix;
  FaultInjectingFileSystem files(posix);
  int handle = -1;
  ASSERT_EQ(files.Open("new.txt", OpenKind::WriteEmpty, handle), HostError::None);
  const int lowest = handle;  // the start folder's descriptor stays open
  files.faults.failAtCall = files.faults.callCount + 1;
  EXPECT_EQ(files.Close(handle), HostError::IoError);
  EXPECT_EQ(LowestFreeDescriptor(), lowest);
}

TEST(PosixFileSystem, ErrorsAreMapped) {
  ScratchFolder scratch;
  PosixFileSystem files;
  WriteFile("f.txt", "x");
  WriteFile("g.txt", "y");
  int handle = -1;
  EXPECT_EQ(files.Open("none.txt", OpenKind::Read, handle), HostError::NotFound);
  EXPECT_EQ(files.Open("none/f.txt", OpenKind::Read, handle), HostError::FolderMissing);
  EXPECT_EQ(files.Open("f.txt/x", OpenKind::Read, handle), HostError::FolderMissing);
  EXPECT_EQ(files.Open("none/f.txt", OpenKind::WriteKeep, handle), HostError::FolderMissing);
  EXPECT_EQ(files.Open(".", OpenKind::Read, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Rename("f.txt", "g.txt", false), HostError::Exists);
  EXPECT_EQ(files.Rename("none.txt", "h.txt", false), HostError::NotFound);
  EXPECT_EQ(files.Rename("f.txt", "none/h.txt", false), HostError::FolderMissing);
  EXPECT_EQ(ReadFile("g.txt"), "y");
  EXPECT_EQ(files.Rename("f.txt", "g.txt", true), HostError::None);
  EXPECT_EQ(ReadFile("g.txt"), "x");
  EXPECT_EQ(files.Remove("f.txt"), HostError::NotFound);
  std::vector<FolderEntry> entries;
  EXPECT_EQ(files.ListFolder("none", entries), HostError::FolderMissing);
  WriteFile(".hidden", "");
  fs::create_directories("sub");
  EXPECT_EQ(files.ListFolder(".", entries), HostError::None);
  ASSERT_EQ(entries.size(), 3u);
  for (const FolderEntry& entry : entries) {
    EXPECT_EQ(entry.isPlainFile, entry.name == "g.txt") << entry.name;
    EXPECT_EQ(entry.isFolder, entry.name == "sub") << entry.name;
  }
}

// The one table both hosts read: the numbers the two once mapped apart among them.
TEST(SystemErrors, OneTableServesBothHosts) {
  const std::pair<int, HostError> table[] = {
      {ENOENT, HostError::NotFound},     {ENOTDIR, HostError::FolderMissing},
      {EACCES, HostError::AccessDenied}, {ENXIO, HostError::AccessDenied},
      {ENODEV, HostError::AccessDenied}, {EWOULDBLOCK, HostError::Locked},
      {ETXTBSY, HostError::Locked},      {ENOSPC, HostError::DiskFull},
      {EDQUOT, HostError::DiskFull},     {EMFILE, HostError::TooManyFiles},
      {EEXIST, HostError::Exists},       {EXDEV, HostError::CrossDevice},
      {ENOLCK, HostError::LocksRefused}, {EIO, HostError::IoError},
  };
  for (const auto& [error, kind] : table) EXPECT_EQ(HostErrorOf(error), kind) << strerror(error);
}

// A rename between two file systems is that on both hosts, not a refused access; a path that
// would leave the start folder is still refused as access is.
TEST(SystemErrors, ARenameBetweenFileSystemsIsCrossDevice) {
  ScratchFolder scratch;
  fs::create_directories("other");
  if (mount("tmpfs", "other", "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  struct Unmount {
    ~Unmount() { umount2("other", MNT_DETACH); }
  } unmount;
  WriteFile("f.txt", "x");
  PosixFileSystem posix;
  WebFileSystem web;
  for (FileSystem* files : {static_cast<FileSystem*>(&posix), static_cast<FileSystem*>(&web)}) {
    EXPECT_EQ(files->Rename("f.txt", "other/f.txt", true), HostError::CrossDevice);
    EXPECT_EQ(files->Rename("f.txt", "other/f.txt", false), HostError::CrossDevice);
  }
  EXPECT_EQ(ReadFile("f.txt"), "x");
  EXPECT_EQ(posix.Rename("f.txt", "../f.txt", true), HostError::AccessDenied);
  int handle = -1;
  EXPECT_EQ(posix.Open("../f.txt", OpenKind::Read, handle), HostError::AccessDenied);
}

// Both ways of resolving a path: openat2 where the kernel has it, and the walk name by name.
class Confinement : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) files.UseComponentWalk();
  }
  ScratchFolder scratch;
  PosixFileSystem files;
};

TEST_P(Confinement, NoSymbolicLinkIsFollowedAnywhereInAPath) {
  WriteFile("game/rooms/hall.rm", "inside");
  WriteFile("outside/hall.rm", "outside");
  fs::create_directory_symlink(fs::absolute("outside"), "game/linked");
  fs::create_directory_symlink("rooms", "game/inner");  // a link that stays inside is refused too
  fs::create_symlink(fs::absolute("outside/hall.rm"), "game/rooms/link.rm");
  int handle = -1;
  EXPECT_EQ(files.Open("game/linked/hall.rm", OpenKind::Read, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("game/inner/hall.rm", OpenKind::Read, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("game/rooms/link.rm", OpenKind::Read, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("game/linked/new.sav", OpenKind::CreateFresh, handle),
            HostError::AccessDenied);
  EXPECT_EQ(files.Open("../x", OpenKind::Read, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("/etc/passwd", OpenKind::Read, handle), HostError::AccessDenied);
  std::vector<FolderEntry> entries;
  EXPECT_EQ(files.ListFolder("game/linked", entries), HostError::AccessDenied);
  EXPECT_EQ(files.Rename("game/rooms/hall.rm", "game/linked/moved.rm", true),
            HostError::AccessDenied);
  EXPECT_EQ(files.Remove("game/linked/hall.rm"), HostError::AccessDenied);
  EXPECT_FALSE(fs::exists("outside/new.sav"));
  EXPECT_EQ(ReadFile("outside/hall.rm"), "outside");
  // A link in a listing is neither a folder nor a file.
  ASSERT_EQ(files.ListFolder("game", entries), HostError::None);
  for (const FolderEntry& entry : entries) {
    if (entry.name == "linked" || entry.name == "inner") {
      EXPECT_FALSE(entry.isFolder || entry.isPlainFile) << entry.name;
    }
  }
  ASSERT_EQ(files.Open("game/rooms/hall.rm", OpenKind::Read, handle), HostError::None);
  files.Close(handle);
}

// The one-call open takes a regular file whose every name is spelled as on disk, and nothing
// else: the rest is left to the walk name by name, as is everything without openat2.
TEST_P(Confinement, TheOneCallOpenTakesOnlyARegularFileSpelledAsOnDisk) {
  WriteFile("game/rooms/hall.rm", "inside");
  WriteFile("outside/hall.rm", "outside");
  fs::create_directory_symlink(fs::absolute("outside"), "game/linked");
  fs::create_symlink(fs::absolute("outside/hall.rm"), "game/rooms/link.rm");
  ASSERT_EQ(mkfifo("game/rooms/fifo.rm", 0600), 0);
  fs::create_directories("game/rooms/folder.rm");
  std::vector<FolderEntry> entries;
  files.LookUp(".", ".", entries);  // the start folder's descriptor is held from here on
  const int descriptors = OpenDescriptors();
  for (const char* path :
       {"game/rooms/HALL.rm", "Game/rooms/hall.rm", "game/linked/hall.rm", "game/rooms/link.rm",
        "game/rooms/fifo.rm", "game/rooms/folder.rm", "game/rooms/none.rm", "none/hall.rm",
        "game/rooms/hall.rm/x", "../outside/hall.rm", "/etc/passwd", ""}) {
    int handle = 7;
    FolderEntry entry;
    EXPECT_EQ(files.OpenAsSpelled(path, handle, entry), HostError::None) << path;
    EXPECT_EQ(handle, -1) << path;
  }
  // The folders passed on the way may be held, never a file refused.
  EXPECT_EQ(OpenDescriptors(), descriptors + int(files.HeldDescriptors()))
      << "a refused open leaked a descriptor";
  int handle = -1;
  FolderEntry entry;
  ASSERT_EQ(files.OpenAsSpelled("game/rooms/hall.rm", handle, entry), HostError::None);
  if (GetParam()) {
    EXPECT_EQ(handle, -1) << "without openat2 the walk does it all";
    return;
  }
  ASSERT_GE(handle, 0);
  struct stat info {};
  ASSERT_EQ(::stat("game/rooms/hall.rm", &info), 0);
  EXPECT_EQ(entry.name, "hall.rm");
  EXPECT_TRUE(entry.isPlainFile);
  EXPECT_EQ(entry.device, uint64_t(info.st_dev));
  EXPECT_EQ(entry.inode, uint64_t(info.st_ino));
  char bytes[16];
  size_t got = 0;
  ASSERT_EQ(files.ReadAt(handle, 0, bytes, sizeof bytes, got), HostError::None);
  EXPECT_EQ(std::string(bytes, got), "inside");
  EXPECT_EQ(files.Close(handle), HostError::None);
}

// A FIFO, a device or a folder is no file: refused at once, without waiting for a writer.
TEST_P(Confinement, OnlyRegularFilesOpenAndNeverBlock) {
  ASSERT_EQ(mkfifo("fifo.rm", 0600), 0);
  fs::create_directories("folder.rm");
  int handle = -1;
  for (const char* name : {"fifo.rm", "folder.rm"}) {
    for (OpenKind kind : {OpenKind::Read, OpenKind::WriteKeep, OpenKind::WriteEmpty})
      EXPECT_EQ(files.Open(name, kind, handle), HostError::AccessDenied) << name;
  }
  if (mknod("null.rm", S_IFCHR | 0600, makedev(1, 3)) == 0) {
    EXPECT_EQ(files.Open("null.rm", OpenKind::Read, handle), HostError::AccessDenied);
    EXPECT_EQ(files.Open("null.rm", OpenKind::WriteKeep, handle), HostError::AccessDenied);
  }
}

// A file with a second name is read, but never written: the write would reach the other name.
TEST_P(Confinement, NoWriteThroughAHardLink) {
  WriteFile("elsewhere.txt", "precious");
  ASSERT_EQ(::link("elsewhere.txt", "inv.vex"), 0);
  int handle = -1;
  EXPECT_EQ(files.Open("inv.vex", OpenKind::WriteEmpty, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("inv.vex", OpenKind::WriteKeep, handle), HostError::AccessDenied);
  EXPECT_EQ(files.Open("inv.vex", OpenKind::CreateFresh, handle), HostError::Exists);
  EXPECT_EQ(ReadFile("elsewhere.txt"), "precious");
  ASSERT_EQ(files.Open("inv.vex", OpenKind::Read, handle), HostError::None);
  files.Close(handle);
}

TEST_P(Confinement, LookUpGivesTheExactEntryOrTheWholeListing) {
  WriteFile("game/INT.VEX", "x");
  WriteFile("game/act.vex", "y");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files.LookUp("game", "act.vex", entries), HostError::None);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].isPlainFile);
  EXPECT_NE(entries[0].inode, 0u);
  ASSERT_EQ(files.LookUp("game", "int.vex", entries), HostError::None);
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(files.LookUp("none", "int.vex", entries), HostError::FolderMissing);
}

INSTANTIATE_TEST_SUITE_P(Resolution, Confinement, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NameByName" : "Openat2"; });

// Opens a file as spelled, reads it and closes it: its bytes, or "walk" when the one-call open
// left it to the walk.
std::string ReadAsSpelled(PosixFileSystem& files, const std::string& path) {
  int handle = -1;
  FolderEntry entry;
  if (files.OpenAsSpelled(path, handle, entry) != HostError::None) return "error";
  if (handle < 0) return "walk";
  char bytes[64];
  size_t got = 0;
  const HostError read = files.ReadAt(handle, 0, bytes, sizeof bytes, got);
  struct stat info {};
  EXPECT_EQ(::fstat(handle, &info), 0) << path;
  EXPECT_EQ(entry.inode, uint64_t(info.st_ino)) << path << ": the entry is the file's";
  EXPECT_EQ(files.Close(handle), HostError::None);
  return read == HostError::None ? std::string(bytes, got) : "error";
}

// A file opened as spelled keeps its descriptor after its close, for the next open of the same
// path; it is taken again only while a look at its name finds the same file, unchanged: what
// another program does to the file between two opens is seen as when every open opened anew.
TEST(PosixFileSystem, AKeptFileIsTakenAgainOnlyWhileItsNameNamesItUnchanged) {
  ScratchFolder scratch;
  WriteFile("game/rooms/hall.rm", "first");
  WriteFile("outside.rm", "outside");
  PosixFileSystem files;
  if (ReadAsSpelled(files, "game/rooms/hall.rm") == "walk") GTEST_SKIP() << "no openat2 here";
  EXPECT_EQ(files.HeldDescriptors(), 3u) << "game, game/rooms and hall.rm";
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "first");
  WriteFile("game/rooms/hall.rm", "second, written in place");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "second, written in place");
  WriteFile("game/new.rm", "third, renamed over it");
  fs::rename("game/new.rm", "game/rooms/hall.rm");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "third, renamed over it");
  fs::create_symlink(fs::absolute("outside.rm"), "game/link.rm");
  fs::rename("game/link.rm", "game/rooms/hall.rm");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "walk") << "a link is never followed";
  fs::remove("game/rooms/hall.rm");
  ASSERT_EQ(mkfifo("game/rooms/hall.rm", 0600), 0);
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "walk") << "a FIFO is no file";
  fs::remove("game/rooms/hall.rm");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "walk");
  WriteFile("game/rooms/hall.rm", "fourth");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "fourth");
  // Only a few are kept: the least recently used file goes.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "game/rooms/r" + std::to_string(i) + ".rm";
    WriteFile(name, name);
    EXPECT_EQ(ReadAsSpelled(files, name), name);
  }
  EXPECT_LE(files.HeldDescriptors(), 10u);
}

// A folder passed by an open as spelled is held from then on, like the game folder, and paths in
// it resolve from it, until the program renames a folder: then every folder is looked up anew,
// so a folder the program put in another's place is the one read.
TEST(PosixFileSystem, AHeldInnerFolderIsTheOneReadUntilTheProgramRenamesAFolder) {
  ScratchFolder scratch;
  WriteFile("game/rooms/hall.rm", "first");
  WriteFile("game/other/hall.rm", "other");
  PosixFileSystem files;
  if (ReadAsSpelled(files, "game/rooms/hall.rm") == "walk") GTEST_SKIP() << "no openat2 here";
  // Renamed away by another program: the folder held is still the one read, as the game folder.
  fs::rename("game/rooms", "game/moved");
  fs::rename("game/other", "game/rooms");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "first");
  int handle = -1;
  ASSERT_EQ(files.Open("game/rooms/hall.rm", OpenKind::Read, handle), HostError::None);
  char bytes[16];
  size_t got = 0;
  ASSERT_EQ(files.ReadAt(handle, 0, bytes, sizeof bytes, got), HostError::None);
  EXPECT_EQ(std::string(bytes, got), "first") << "the walk resolves from the held folder too";
  files.Close(handle);
  // A file renamed or removed by the program moves no folder: they stay held.
  WriteFile("game/moved/a.rm", "a");
  const size_t held = files.HeldDescriptors();
  ASSERT_EQ(files.Rename("game/rooms/a.rm", "game/rooms/b.rm", false), HostError::None);
  ASSERT_EQ(files.Remove("game/rooms/b.rm"), HostError::None);
  EXPECT_EQ(files.HeldDescriptors(), held);
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "first");
  // A folder renamed by the program: looked up anew.
  ASSERT_EQ(files.Rename("game/moved", "game/old", false), HostError::None);
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "other");
  // Removed by another program and made again: the name is looked up anew, by either open.
  fs::remove_all("game/rooms");
  WriteFile("game/rooms/hall.rm", "made again");
  ASSERT_EQ(files.Open("game/rooms/hall.rm", OpenKind::Read, handle), HostError::None);
  ASSERT_EQ(files.ReadAt(handle, 0, bytes, sizeof bytes, got), HostError::None);
  EXPECT_EQ(std::string(bytes, got), "made again");
  files.Close(handle);
  fs::remove_all("game/rooms");
  WriteFile("game/rooms/hall.rm", "and again");
  EXPECT_NE(ReadAsSpelled(files, "game/rooms/hall.rm"), "made again");
  EXPECT_EQ(ReadAsSpelled(files, "game/rooms/hall.rm"), "and again");
}

TEST(PosixFileSystem, AHeldFolderIsRefusedToAnotherHolder) {
  ScratchFolder scratch;
  fs::create_directories("game");
  PosixFileSystem first, second;
  EXPECT_EQ(first.HoldFolder("game"), HostError::None);
  EXPECT_EQ(first.HoldFolder("game"), HostError::None);  // held already: a restart
  EXPECT_EQ(second.HoldFolder("game"), HostError::Locked);
  EXPECT_EQ(second.HoldFolder("none"), HostError::FolderMissing);
}

}  // namespace
}  // namespace lorvex
