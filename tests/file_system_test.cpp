// The host's file systems: the POSIX one's error kinds and listing, and the fault-injecting one
// that the channel, fault-injection and fuzz tests drive.
#include "host/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/fault_injecting_file_system.h"
#include "host/posix_file_system.h"
#include "tests/test_support.h"

namespace lorvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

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
  const int lowest = LowestFreeDescriptor();
  int handle = -1;
  ASSERT_EQ(files.Open("new.txt", OpenKind::WriteEmpty, handle), HostError::None);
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

}  // namespace
}  // namespace lorvex
