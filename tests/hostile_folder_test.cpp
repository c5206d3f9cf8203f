// What a hostile or unlucky game folder tries, and what the player does about it: links swapped
// in while it works, links and FIFOs planted where it reads and writes, kills in the middle of a
// save, two players on one game, a game on another file system, files made read-only, a line of
// hundreds of megabytes. Nothing may be read or written outside the game, nothing may hang, and
// a save is one unit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/file_channel.h"
#include "files/game_files.h"
#include "game_fixture.h"
#include "inventory/inventory_store.h"

namespace lorvex::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kChildTimeLimit = std::chrono::seconds(20);

// A folder outside the start folder, with a room and a file a write must never reach.
struct Outside {
  TemporaryFolder folder{"lorvex-outside"};
  const fs::path& path = folder.path();
  Outside() {
    WriteFile(path / "hall.rm", CrLfLines({"[LORVEX ROOM]", "Out", "&DESC", "OUTSIDE", "%H"}));
    WriteFile(path / "victim", "untouched\r\n");
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
    return names;
  }
};

// Runs `body` in a child process and gives its exit status; a child that outlives the time
// limit is killed and counts as hung (-1).
template <typename Body>
int InChild(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  const auto deadline = Clock::now() + kChildTimeLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The real program in `folder`, its input from a file; the exit status (-1: hung) and output.
struct BinaryRun {
  int status = -1;
  std::string output;
};

BinaryRun RunBinary(const fs::path& folder, const fs::path& input, rlim_t memoryLimit = 0) {
  const fs::path output = folder / ".output";
  BinaryRun run;
  run.status = InChild([&] {
    if (chdir(folder.c_str()) != 0) return 126;
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (memoryLimit != 0) {
      const rlimit limit{memoryLimit, memoryLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execl(LORVEX_BINARY, LORVEX_BINARY, static_cast<char*>(nullptr));
    return 127;
  });
  run.output = ReadFile(output).value_or("");
  fs::remove(output);
  return run;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// ---- Links swapped in while the player works ---------------------------------------------------

// A helper process that swaps a folder of the game with a link to the outside, in a tight loop,
// until it is stopped: each swap is one atomic exchange of two names.
class SwapLoop {
 public:
  SwapLoop(const fs::path& folder, const fs::path& link) {
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  }
  ~SwapLoop() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

TEST(SwapRace, NoRoomIsReadFromOutsideWhileRoomsIsSwappedWithALink) {
  Outside outside;
  ChannelBench b;
  WriteFile("g/rooms/hall.rm", CrLfLines({"[LORVEX ROOM]", "In", "&DESC", "INSIDE", "%H"}));
  fs::create_directory_symlink(outside.path, "g/swap");
  b.state.gameFolder = "g";
  constexpr int kRounds = 4000;
  int outsideReads = 0, insideReads = 0;
  fs::create_directories("g/a");
  {
    SwapLoop swapping("g/rooms", "g/swap");
    for (int round = 0; round < kRounds; ++round) {
      // A folder renamed by the program lets go of the folders held on the way, so that every
      // round looks the rooms folder up anew while it is swapped.
      b.console.posixFiles.Rename(round % 2 == 0 ? "g/a" : "g/b", round % 2 == 0 ? "g/b" : "g/a",
                                  false);
      OpenChannel(b.state, RoomPath("g", "hall"), 1, ChannelMode::Read);
      std::string signature, title;
      ReadField(b.state, 1, signature);
      ReadField(b.state, 1, title);
      outsideReads += title == "Out";
      insideReads += title == "In";
      CloseChannel(b.state, 1);
    }
  }
  std::printf("[ swap race ] %d of %d room reads inside, %d outside\n", insideReads, kRounds,
              outsideReads);
  EXPECT_EQ(outsideReads, 0);
  EXPECT_GT(insideReads, 0);  // the race was run, not refused from the start
}

TEST(SwapRace, NoSaveIsWrittenOutsideWhileSavesIsSwappedWithALink) {
  Outside outside;
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."});
  game.MakeSaves();
  fs::create_directory_symlink(outside.path, game.Path("swap"));
  std::vector<std::string> commands;
  constexpr int kSaves = 300;
  for (int i = 0; i < kSaves; ++i) commands.push_back("save s" + std::to_string(i % 10));
  {
    SwapLoop swapping(game.Path("SAVES"), game.Path("swap"));
    game.console.TypeLines({game.folder(), ""});
    for (const auto& command : commands) game.console.lines.push_back(command);
    game.console.RunProgramToEnd();
  }
  const std::string& shown = game.console.transcript;
  const size_t saved = CountOf(shown, "Game saved as"), refused = CountOf(shown, "could not be");
  std::printf("[ swap race ] %zu of %d saves written, %zu refused\n", saved, kSaves, refused);
  EXPECT_EQ(saved + refused, size_t(kSaves)) << shown;
  EXPECT_EQ(outside.Names(), (std::set<std::string>{"hall.rm", "victim"}));
  EXPECT_EQ(ReadFile(outside.path / "victim"), "untouched\r\n");
}

// ---- Links, FIFOs and devices planted where the player reads and writes ------------------------

// Every name the player writes in a game folder, and a script that writes each of them.
const std::vector<std::string> kWrittenNames = {"inv.vex",     "tmpinv",          "SAVES/S.inv",
                                                "SAVES/S.sav", "SAVES/S.inv.tmp", "SAVES/S.sav.tmp",
                                                "SAVES/S.cmt"};
const std::vector<std::string> kReadNames = {"int.vex", "rooms/hall.rm", "act.vex"};

void MakeWritingGame(GameFixture& game) {
  game.Header();
  game.SimpleRoom(
      "hall", "Hall", {"Desc."},
      {"@TAKE", "ITEM lamp", "Taken.", "Had.", "END", "@DROP", "RMITEM lamp", "Dropped.", "END"});
  game.GlobalActions({"@WAIT", "SAY Waited.", "END"});
  game.MakeSaves();
}
const std::initializer_list<std::string> kWritingScript = {
    "take", "drop", "take", "save s", "drop", "load s", "wait", "inv", "save s", "load s"};

TEST(PlantedFiles, NoWriteGoesThroughAHardLinkAtAnyWrittenName) {
  for (const std::string& name : kWrittenNames) {
    SCOPED_TRACE(name);
    Outside outside;
    GameFixture game;
    MakeWritingGame(game);
    fs::create_hard_link(outside.path / "victim", game.Path(name));
    game.Play(kWritingScript);
    EXPECT_EQ(ReadFile(outside.path / "victim"), "untouched\r\n") << game.console.transcript;
    EXPECT_TRUE(game.ended);
  }
}

TEST(PlantedFiles, AFifoOrADeviceAtAnyNameNeverHoldsThePlayer) {
  std::vector<std::string> names = kWrittenNames;
  names.insert(names.end(), kReadNames.begin(), kReadNames.end());
  for (const std::string& name : names) {
    for (const bool device : {false, true}) {
      SCOPED_TRACE(name + (device ? " as a device" : " as a FIFO"));
      GameFixture game;
      MakeWritingGame(game);
      fs::remove(game.Path(name));
      const std::string path = game.Path(name).string();
      if (device) {
        if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) continue;  // /dev/zero
      } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      }
      const int status = InChild([&] {
        game.Play(kWritingScript);
        return game.ended ? 0 : 2;
      });
      EXPECT_EQ(status, 0) << (status == -1 ? "hung" : "did not end");
    }
  }
}

// ---- A save cut short at every call ------------------------------------------------------------

// Passes every call through until call number killAt, where the process dies on the spot, as
// under SIGKILL: nothing after it happens.
class KillingFileSystem final : public FileSystem {
 public:
  KillingFileSystem(FileSystem& inner, long killAt) : inner_(inner), killAt_(killAt) {}
  long calls = 0;

  HostError Open(const std::string& p, OpenKind k, int& h) override {
    return Die(), inner_.Open(p, k, h);
  }
  HostError ReadAt(int h, uint64_t o, char* b, size_t c, size_t& g) override {
    return Die(), inner_.ReadAt(h, o, b, c, g);
  }
  HostError WriteAt(int h, uint64_t o, const char* d, size_t s) override {
    return Die(), inner_.WriteAt(h, o, d, s);
  }
  HostError FileSize(int h, uint64_t& s) override { return Die(), inner_.FileSize(h, s); }
  HostError Sync(int h) override { return Die(), inner_.Sync(h); }
  HostError Close(int h) override { return Die(), inner_.Close(h); }
  HostError Rename(const std::string& f, const std::string& t, bool r) override {
    return Die(), inner_.Rename(f, t, r);
  }
  HostError Remove(const std::string& p) override { return Die(), inner_.Remove(p); }
  HostError ListFolder(const std::string& p, std::vector<FolderEntry>& e) override {
    return Die(), inner_.ListFolder(p, e);
  }
  HostError SyncFolder(const std::string& p) override { return Die(), inner_.SyncFolder(p); }
  HostError LookUp(const std::string& f, const std::string& n,
                   std::vector<FolderEntry>& e) override {
    return Die(), inner_.LookUp(f, n, e);
  }
  HostError HoldFolder(const std::string& p) override { return Die(), inner_.HoldFolder(p); }

 private:
  void Die() {
    if (++calls == killAt_) _exit(9);
  }
  FileSystem& inner_;
  long killAt_;
};

// The names typed after SAVE, and the save name each gives: a plain one, one with a dot (whose
// files hold two dots), one with a blank, and the empty one, which is refused.
struct SaveNameCase {
  const char* typed;
  const char* name;
};
constexpr SaveNameCase kSaveNames[] = {
    {"save x", "X"}, {"save a.b", "A.B"}, {"save x y", "X Y"}, {"savex", ""}};

class SavePairKills : public ::testing::TestWithParam<SaveNameCase> {};

TEST_P(SavePairKills, AKillAtEveryCallOfASaveLeavesTheOldPairOrTheNew) {
  const std::string name = GetParam().name;
  const std::string saves = "SAVES/" + name;
  const std::string oldInventory = "old\r\n", oldState = " 1\r\nhall\r\n";
  auto makeGame = [&](GameFixture& game) {
    game.Header();
    game.SimpleRoom("hall", "Hall", {"Desc."}, {"@TAKE", "ITEM new", "Taken.", "Had.", "END"});
    game.GlobalActions({"@UP", "SCORE 5", "SAY Up.", "END"});
    game.MakeSaves();
    if (!name.empty()) {
      WriteFile(game.Path(saves + ".inv"), oldInventory);
      WriteFile(game.Path(saves + ".sav"), oldState);
    }
  };
  auto savesListing = [](GameFixture& game) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(game.Path("SAVES")))
      names.insert(entry.path().filename());
    return names;
  };
  const std::pair<std::string, std::string> oldPair{oldInventory, oldState};
  const std::pair<std::string, std::string> newPair{"new\r\n", " 5\r\nhall\r\n"};
  // The calls before the save and those of the whole run, from a run that is not killed.
  long beforeSave = 0, whole = 0;
  {
    // The file systems outlive the game, whose end closes what is still open through them.
    PosixFileSystem posix;
    KillingFileSystem counting(posix, 0);
    GameFixture game;
    makeGame(game);
    const auto listingBefore = savesListing(game);
    game.console.host.files = &counting;
    game.console.TypeLines({game.folder(), "", "take", "up"});
    auto next = game.console.host.readLine;
    game.console.host.readLine = [&]() {
      auto line = next();
      if (line && *line == GetParam().typed) beforeSave = counting.calls;
      return line;
    };
    game.console.lines.push_back(GetParam().typed);
    game.console.RunProgramToEnd();
    whole = counting.calls;
    if (name.empty()) {
      // Refused before anything is written: no hidden ".inv" or ".sav", nothing else either.
      EXPECT_NE(game.console.transcript.find("Savegame could not be written."), std::string::npos);
      EXPECT_EQ(savesListing(game), listingBefore);
      return;
    }
    EXPECT_NE(game.console.transcript.find("Game saved as " + name + "."), std::string::npos);
    ASSERT_EQ(std::pair(*ReadFile(game.Path(saves + ".inv")), *ReadFile(game.Path(saves + ".sav"))),
              newPair);
  }
  ASSERT_GT(whole, beforeSave);
  int torn = 0, renames = 0;
  for (long kill = beforeSave + 1; kill <= whole; ++kill) {
    SCOPED_TRACE("killed at call " + std::to_string(kill - beforeSave) + " of the save");
    GameFixture game;
    makeGame(game);
    const int status = InChild([&] {
      PosixFileSystem posix;
      KillingFileSystem killing(posix, kill);
      game.console.host.files = &killing;
      game.Play({"take", "up", GetParam().typed});
      return 0;
    });
    ASSERT_TRUE(status == 9 || status == 0) << status;
    if (fs::exists(game.Path(saves + ".cmt"))) ++renames;  // killed while the pair moved in
    // The next start of the game finishes what the record says, and the name loads one pair.
    GameFixture next;  // a fresh console in a folder of its own, then pointed at this game
    fs::current_path(game.scratch_.path());
    next.console.TypeLines({game.folder(), "", "quit"});
    next.console.RunProgramToEnd();
    const std::pair<std::string, std::string> pair{
        ReadFile(game.Path(saves + ".inv")).value_or("<missing>"),
        ReadFile(game.Path(saves + ".sav")).value_or("<missing>")};
    if (pair != oldPair && pair != newPair) {
      ++torn;
      ADD_FAILURE() << "torn: " << pair.first << " with " << pair.second;
    }
    EXPECT_EQ(savesListing(game), (std::set<std::string>{name + ".inv", name + ".sav"}));
  }
  EXPECT_GT(renames, 0);  // some kills fell between the pair's renames
  std::printf(
      "[ save pair ] %s: %ld kills, one at every call of a save (%d while the pair moved "
      "in): %d torn\n",
      name.c_str(), whole - beforeSave, renames, torn);
}

INSTANTIATE_TEST_SUITE_P(Names, SavePairKills, ::testing::ValuesIn(kSaveNames),
                         [](const auto& info) {
                           std::string shown = info.param.name;
                           for (char& c : shown)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return shown.empty() ? std::string("Empty") : shown;
                         });

// ---- What is left and what is shared -----------------------------------------------------------

TEST(SavePair, AFailedSaveLeavesNoTemporariesAndTheOldPair) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."}, {"@TAKE", "ITEM lamp", "Taken.", "Had.", "END"});
  game.MakeSaves();
  WriteFile(game.Path("SAVES/S.inv"), "old\r\n");
  WriteFile(game.Path("SAVES/S.sav"), " 1\r\nhall\r\n");
  // The state file's temporary cannot be made: a folder stands at its name.
  fs::create_directories(game.Path("SAVES/S.sav.tmp"));
  game.Play({"take", "save s"});
  EXPECT_NE(game.console.transcript.find("Savegame could not be written."), std::string::npos);
  EXPECT_FALSE(fs::exists(game.Path("SAVES/S.inv.tmp")));
  EXPECT_FALSE(fs::exists(game.Path("SAVES/S.cmt")));
  EXPECT_EQ(ReadFile(game.Path("SAVES/S.inv")), "old\r\n");
  EXPECT_EQ(ReadFile(game.Path("SAVES/S.sav")), " 1\r\nhall\r\n");
}

TEST(Inventory, CaseTwinsOfTheInventoryAllGoAtGameStart) {
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."}, {"@HAS", "CHKITEM 1 lamp", "SAY Carried.", "END"});
  for (const char* twin : {"inv.vex", "INV.VEX", "Inv.Vex"}) WriteFile(game.Path(twin), "lamp\r\n");
  game.Play({"has", "inv"});
  EXPECT_EQ(game.console.transcript.find("Carried."), std::string::npos);
  EXPECT_EQ(game.console.transcript.find("lamp"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(game.Path("")))
    if (entry.is_regular_file()) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"int.vex", "inv.vex"}));
  EXPECT_EQ(game.Inventory(), "");
}

TEST(Inventory, TwoGamesFromOneFolderShareNoFile) {
  ScratchFolder scratch;
  for (const char* folder : {"a", "b"}) {
    WriteFile(fs::path(folder) / "int.vex", CrLfLines({"[LORVEX]", folder, "hall", "You", "9"}));
    WriteFile(fs::path(folder) / "rooms/hall.rm",
              CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "D", "%H", "[ACTION]", "@TAKE",
                         std::string("ITEM ") + folder + "-item", "T.", "H.", "END", "@DROP",
                         "RMITEM nothing", "END"}));
  }
  // Game a's removal is cut short after its scratch copy is written; game b then removes too.
  WriteFile("a/tmpinv", "a-item\r\n");
  WriteFile("b/inv.vex", "");
  for (const char* folder : {"a", "b"}) {
    TestConsole console;
    console.TypeLines({folder, "", "take", "drop", "inv"});
    console.RunProgramToEnd();
    EXPECT_EQ(console.transcript.find(folder[0] == 'a' ? "b-item" : "a-item"), std::string::npos)
        << console.transcript;
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
}

TEST(OnePlayer, ASecondPlayerOfTheSameGameIsTurnedAwayAndTouchesNothing) {
  GameFixture first;
  MakeWritingGame(first);
  WriteFile(first.Path("inv.vex"), "");
  const fs::path input = first.scratch_.path() / ".input";
  WriteFile(input, first.folder() + "\n\ntake\nsave s\n");
  // The first player holds the game while its console waits for a line.
  first.console.TypeLines({first.folder(), "", "take", "save s"});
  bool checked = false;
  auto next = first.console.host.readLine;
  first.console.host.readLine = [&]() -> std::optional<std::string> {
    if (first.console.lines.empty() && !checked) {
      checked = true;
      const auto inventory = ReadFile(first.Path("inv.vex"));
      const BinaryRun second = RunBinary(first.scratch_.path(), input);
      EXPECT_EQ(second.status, 0);
      EXPECT_NE(second.output.find("This game is already being played in another window.\n"
                                   "Press any key to exit..."),
                std::string::npos)
          << second.output;
      EXPECT_EQ(ReadFile(first.Path("inv.vex")), inventory);
      EXPECT_EQ(ReadFile(first.Path("SAVES/S.sav")), " 0\r\nhall\r\n");
    }
    return next();
  };
  first.console.RunProgramToEnd();
  EXPECT_TRUE(checked);
  EXPECT_EQ(first.Inventory(), "lamp\r\n");
}

// The folder the first player holds is the folder it reads and writes, whatever is put at its
// name during the game: a copy put in its place after it was moved away (a second player of the
// copy then plays a game of its own there), or a case twin of the typed name.
TEST(OnePlayer, AReplacedFolderOrACaseTwinNeverRedirectsTheFirstPlayer) {
  for (const bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "a case twin made beside the folder" : "the folder replaced by a copy");
    GameFixture first(twin ? "h" : "g");
    MakeWritingGame(first);
    const std::string typed = twin ? "H" : "g";
    const fs::path root = first.scratch_.path();
    const fs::path held = twin ? root / "h" : root / "g.old";  // where the first player's game is
    const fs::path other = twin ? root / "H" : root / "g";     // what stands at the name later
    const fs::path input = root / ".input";
    WriteFile(input, typed + "\n\ntake\nsave s\n");
    first.console.TypeLines({typed, "", "take", "save s", "drop", "save t", "look"});
    std::optional<std::string> secondInventory, secondSave;
    BinaryRun second;
    auto next = first.console.host.readLine;
    bool replaced = false;
    first.console.host.readLine = [&]() -> std::optional<std::string> {
      if (!replaced && first.console.lines.size() == 3) {  // after "take" and "save s"
        replaced = true;
        if (!twin) fs::rename(root / "g", held);
        fs::copy(held, other, fs::copy_options::recursive);
        fs::remove(other / "inv.vex");
        fs::remove_all(other / "SAVES");
        fs::create_directories(other / "SAVES");
        // The other folder's room says so, so that a read of it shows.
        WriteFile(other / "rooms/hall.rm",
                  CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "Other.", "%H", "[ACTION]", "@TAKE",
                             "ITEM other", "Taken.", "Had.", "END"}));
        if (!twin) {
          second = RunBinary(root, input);
          secondInventory = ReadFile(other / "inv.vex");
          secondSave = ReadFile(other / "SAVES/S.inv");
        }
      }
      return next();
    };
    first.console.RunProgramToEnd();
    ASSERT_TRUE(replaced);
    const std::string& transcript = first.console.transcript;
    EXPECT_EQ(transcript.find("Other."), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Game saved as T."), std::string::npos) << transcript;
    EXPECT_EQ(ReadFile(held / "inv.vex"), "");
    EXPECT_EQ(ReadFile(held / "SAVES/S.inv"), "lamp\r\n");
    EXPECT_EQ(ReadFile(held / "SAVES/T.inv"), "");
    EXPECT_FALSE(fs::exists(other / "SAVES/T.inv"));
    if (twin) {
      EXPECT_FALSE(fs::exists(other / "inv.vex"));
      EXPECT_FALSE(fs::exists(other / "SAVES/S.inv"));
    } else {
      // The second player played the copy, its own game, and the first player's files were
      // never its.
      EXPECT_EQ(second.status, 0);
      EXPECT_NE(second.output.find("Game saved as S."), std::string::npos) << second.output;
      EXPECT_EQ(secondInventory, "other\r\n");
      EXPECT_EQ(secondSave, "other\r\n");
      EXPECT_EQ(ReadFile(other / "inv.vex"), "other\r\n");
      EXPECT_EQ(ReadFile(other / "SAVES/S.inv"), "other\r\n");
    }
  }
}

// A file system that keeps no locks: the folder is held (its paths resolved from it) but not
// locked, and the player is told once that a second player would not be stopped.
class LocklessFileSystem final : public FileSystem {
 public:
  explicit LocklessFileSystem(FileSystem& inner) : inner_(inner) {}
  HostError Open(const std::string& p, OpenKind k, int& h) override { return inner_.Open(p, k, h); }
  HostError ReadAt(int h, uint64_t o, char* b, size_t c, size_t& g) override {
    return inner_.ReadAt(h, o, b, c, g);
  }
  HostError WriteAt(int h, uint64_t o, const char* d, size_t s) override {
    return inner_.WriteAt(h, o, d, s);
  }
  HostError FileSize(int h, uint64_t& s) override { return inner_.FileSize(h, s); }
  HostError Sync(int h) override { return inner_.Sync(h); }
  HostError Close(int h) override { return inner_.Close(h); }
  HostError Rename(const std::string& f, const std::string& t, bool r) override {
    return inner_.Rename(f, t, r);
  }
  HostError Remove(const std::string& p) override { return inner_.Remove(p); }
  HostError ListFolder(const std::string& p, std::vector<FolderEntry>& e) override {
    return inner_.ListFolder(p, e);
  }
  HostError SyncFolder(const std::string& p) override { return inner_.SyncFolder(p); }
  HostError LookUp(const std::string& f, const std::string& n,
                   std::vector<FolderEntry>& e) override {
    return inner_.LookUp(f, n, e);
  }
  HostError HoldFolder(const std::string& p) override {
    ++holds;
    return inner_.HoldFolder(p) == HostError::None ? HostError::LocksRefused : HostError::IoError;
  }
  int holds = 0;

 private:
  FileSystem& inner_;
};

TEST(OnePlayer, AFileSystemWithoutLocksIsSaidOnceAndPlayGoesOn) {
  const std::string warning =
      "This game's folder cannot be locked here, so a second player of the game in another "
      "window would not be stopped.\n";
  GameFixture game;
  game.Header();
  game.SimpleRoom("hall", "Hall", {"Desc."},
                  {"@TAKE", "ITEM lamp", "Taken.", "Had.", "END", "@LOSE", "LOSE", "END"});
  game.MakeSaves();
  PosixFileSystem posix;
  LocklessFileSystem lockless(posix);
  game.console.host.files = &lockless;
  // The game is lost and started again: the second start holds the folder again, silently.
  game.Play({"take", "lose", "y", "", "take", "save s", "quit"});
  const std::string& transcript = game.console.transcript;
  EXPECT_EQ(CountOf(transcript, warning), 1u) << transcript;
  EXPECT_LT(transcript.find("Game recognized. Loading...\n"), transcript.find(warning));
  EXPECT_GE(lockless.holds, 2);
  EXPECT_NE(transcript.find("Game saved as S."), std::string::npos) << transcript;
  EXPECT_EQ(ReadFile(game.Path("SAVES/S.inv")), "lamp\r\n");
}

// ---- A game on another file system -------------------------------------------------------------

TEST(OtherFileSystem, AGameOnATmpfsTakesDropsSavesAndLoads) {
  GameFixture game;
  fs::create_directories(game.Path(""));
  if (mount("tmpfs", game.Path("").c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "): the game on a second file system is not tried";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{game.Path("").string()};
  MakeWritingGame(game);
  const std::string transcript =
      game.Play({"take", "drop", "take", "save s", "drop", "load s", "inv"});
  const std::string after = game.AfterFirstPrompt("Desc.");
  EXPECT_EQ(after.substr(0, after.find("You> save")),
            "take\nTaken.\n\nYou> drop\nDropped.\n\nYou> take\nTaken.\n\n")
      << transcript;
  EXPECT_NE(after.find("Game saved as S."), std::string::npos) << transcript;
  EXPECT_EQ(after.find("Savegame not found or corrupt."), std::string::npos) << transcript;
  EXPECT_NE(after.find("You are carrying: lamp."), std::string::npos) << transcript;
}

// ---- Files the player made read-only -----------------------------------------------------------

// Runs body as the user nobody in a folder that user owns; false when that cannot be done.
template <typename Body>
int AsAnotherUser(const fs::path& folder, Body body) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) return -2;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return -2;
  if (lchown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return -2;
  return InChild([&] {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 3;
    return int(body());
  });
}

TEST(ReadOnlyFiles, AReadOnlySavePairIsNotReplaced) {
  GameFixture game;
  MakeWritingGame(game);
  WriteFile(game.Path("SAVES/S.inv"), "kept\r\n");
  WriteFile(game.Path("SAVES/S.sav"), " 7\r\nhall\r\n");
  for (const char* file : {"SAVES/S.inv", "SAVES/S.sav"})
    fs::permissions(game.Path(file),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const int status = AsAnotherUser(game.scratch_.path(), [&] {
    game.Play({"take", "save s"});
    return game.console.transcript.find("Savegame could not be written.") == std::string::npos ? 2
                                                                                               : 0;
  });
  if (status == -2) GTEST_SKIP() << "cannot run as a user other than root here";
  EXPECT_EQ(status, 0) << "the save did not report its failure";
  EXPECT_EQ(ReadFile(game.Path("SAVES/S.inv")), "kept\r\n");
  EXPECT_EQ(ReadFile(game.Path("SAVES/S.sav")), " 7\r\nhall\r\n");
  EXPECT_EQ(fs::status(game.Path("SAVES/S.sav")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(game.Path("SAVES/S.inv.tmp")));
  EXPECT_FALSE(fs::exists(game.Path("SAVES/S.sav.tmp")));
}

TEST(ReadOnlyFiles, AReadOnlyInventoryIsNotReplacedByARemoval) {
  ChannelBench b;
  WriteFile("g/inv.vex", "lamp\r\nrope\r\n");
  fs::permissions("g/inv.vex",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  b.state.gameFolder = "g";
  b.state.inventoryExists = 1;
  const int status = AsAnotherUser(b.scratch.path(), [&] {
    if (!HasItem(b.state, "lamp")) return 2;
    RemoveItem(b.state, "lamp");
    return ReadFile("g/inv.vex") == "lamp\r\nrope\r\n" && !fs::exists("g/tmpinv") ? 0 : 4;
  });
  if (status == -2) GTEST_SKIP() << "cannot run as a user other than root here";
  EXPECT_EQ(status, 0);
}

// The name as spelled is opened first, but a folder on the way that may be passed through and
// not read is refused as a listing of it would be: the start folder, the game folder or one
// inside it, whether the path is spelled as on disk or otherwise, and whether or not the game
// folder is held (a held folder is not asked again, so one that cannot be read must not be
// taken as held).
TEST(ReadOnlyFiles, AFolderThatCanBePassedButNotReadIsRefused) {
  ChannelBench b;
  WriteFile("g/rooms/hall.rm", CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "D", "%H"}));
  b.state.gameFolder = "g";
  for (const char* folder : {"g/rooms", "g", "."}) {
    for (const char* spelling : {"g", "G"}) {
      for (const bool held : {false, true}) {
        fs::permissions(folder,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        const int status = AsAnotherUser(b.scratch.path(), [&] {
          if (held && HoldFolder(b.state, "g") == FolderHold::Taken) return 5;
          return b.FailureOf(
              [&] { OpenChannel(b.state, RoomPath(spelling, "hall"), 1, ChannelMode::Read); });
        });
        fs::permissions(folder, fs::perms::owner_all);
        if (status == -2) GTEST_SKIP() << "cannot run as a user other than root here";
        EXPECT_EQ(status, kPathFileAccessError)
            << folder << ", spelled " << spelling << (held ? ", held" : "");
      }
    }
  }
  // The same opens succeed once the folders can be read, the game folder held or not.
  for (const bool held : {false, true}) {
    const int status = AsAnotherUser(b.scratch.path(), [&] {
      if (held && HoldFolder(b.state, "g") == FolderHold::Taken) return 5;
      return b.FailureOf(
          [&] { OpenChannel(b.state, RoomPath("g", "hall"), 1, ChannelMode::Read); });
    });
    EXPECT_EQ(status, 0) << (held ? "held" : "not held");
  }
}

// Opens the file on channel 1 and closes it again: the failure of the open, 0 when it opened.
int OpenedAndClosed(ChannelBench& b, const std::string& path) {
  const int failure = b.FailureOf([&] { OpenChannel(b.state, path, 1, ChannelMode::Read); });
  CloseChannel(b.state, 1);
  return failure;
}

// What the file system keeps between opens to be quick hides nothing from the player: a file
// made unreadable after it was read is refused at its next open. A folder inside the game is
// held once a file in it was read, as the game folder is (it could be read then): made
// unreadable afterwards it is still read, until the program renames a folder, after which it is
// asked again like any folder.
TEST(ReadOnlyFiles, AFileMadeUnreadableAfterItWasReadIsRefusedAtItsNextOpen) {
  ChannelBench b;
  WriteFile("g/rooms/hall.rm", CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "D", "%H"}));
  fs::create_directories("g/a");
  b.state.gameFolder = "g";
  const int status = AsAnotherUser(b.scratch.path(), [&] {
    if (HoldFolder(b.state, "g") == FolderHold::Taken) return 5;
    auto open = [&] { return OpenedAndClosed(b, RoomPath("g", "hall")); };
    if (open() != 0) return 6;
    fs::permissions("g/rooms/hall.rm", fs::perms::none);
    if (open() != kPathFileAccessError) return 7;
    fs::permissions("g/rooms/hall.rm", fs::perms::owner_read);
    if (open() != 0) return 8;
    fs::permissions("g/rooms", fs::perms::owner_exec);
    if (open() != 0) return 9;  // held: it could be read when it was opened
    if (b.console.posixFiles.Rename("g/a", "g/b", false) != HostError::None) return 10;
    return open() == kPathFileAccessError ? 0 : 11;
  });
  if (status == -2) GTEST_SKIP() << "cannot run as a user other than root here";
  EXPECT_EQ(status, 0);
}

// Descriptors kept to be quick give way when the process runs out: every open still succeeds.
TEST(OpenFiles, KeptDescriptorsGiveWayWhenThereAreNoMore) {
  ChannelBench b;
  constexpr int kFiles = 24;
  for (int i = 0; i < kFiles; ++i)
    WriteFile("g/rooms/r" + std::to_string(i) + ".rm", "v" + std::to_string(i) + "\r\n");
  b.state.gameFolder = "g";
  std::vector<FolderEntry> entries;
  b.console.posixFiles.LookUp(".", ".", entries);  // the start folder is held from here on
  const int status = InChild([&] {
    const rlim_t few = rlim_t(LowestFreeDescriptor() + 4);
    const rlimit limit{few, few};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kFiles; ++i) {
        std::string field;
        const int failure = b.FailureOf([&] {
          OpenChannel(b.state, "g/rooms/r" + std::to_string(i) + ".rm", 1, ChannelMode::Read);
          ReadField(b.state, 1, field);
          CloseChannel(b.state, 1);
        });
        if (failure != 0 || field != "v" + std::to_string(i)) return 4;
      }
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// The held game folder is the game's for good: once the program has renamed it away and put
// another folder in its place (here one that may be passed but not read, with the same files in
// it), the game's paths still reach the folder held, and the other is never read.
TEST(ReadOnlyFiles, AFolderRenamedIntoTheHeldFoldersPlaceIsNeverRead) {
  ChannelBench b;
  const std::string room = CrLfLines({"[LORVEX ROOM]", "Hall", "&DESC", "D", "%H"});
  WriteFile("g/rooms/hall.rm", room);
  WriteFile("o/rooms/hall.rm", room);
  b.state.gameFolder = "g";
  const int status = AsAnotherUser(b.scratch.path(), [&] {
    fs::permissions("o", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    if (HoldFolder(b.state, "g") == FolderHold::Taken) return 5;
    auto open = [&] { return OpenedAndClosed(b, RoomPath("g", "hall")); };
    if (open() != 0) return 6;
    if (b.FailureOf([&] {
          RenameFile(b.state, "g", "x");
          RenameFile(b.state, "o", "g");
        }) != 0)
      return 7;
    return open();
  });
  if (status == -2) GTEST_SKIP() << "cannot run as a user other than root here";
  EXPECT_EQ(status, 0);
}

// ---- A line of hundreds of megabytes -----------------------------------------------------------

// AddressSanitizer reserves terabytes of address space for itself, so a sanitized program cannot
// run under a limit on it at all.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

TEST(Memory, AHugeTypedLineUnderAMemoryLimitIsCutToWhatAPromptHolds) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no memory limit under AddressSanitizer";
  GameFixture game;
  MakeWritingGame(game);
  const fs::path input = game.scratch_.path() / ".input";
  {
    std::ofstream out(input, std::ios::binary);
    out << game.folder() << "\n\n";
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 400; ++i) out << chunk;
    out << "\nquit\n";
  }
  constexpr rlim_t kLimit = 128u << 20;
  const BinaryRun run = RunBinary(game.scratch_.path(), input, kLimit);
  fs::remove(input);
  EXPECT_EQ(run.status, 0) << run.output.substr(run.output.size() -
                                                std::min<size_t>(2000, run.output.size()));
  EXPECT_NE(run.output.find("I don`t know what `" + std::string(255, 'x') + "` means."),
            std::string::npos);
}

// A room of one field of `megabytes` megabytes.
void MakeHugeFieldGame(GameFixture& game, int megabytes) {
  game.Header();
  fs::create_directories(game.Path("rooms"));
  std::ofstream room(game.Path("rooms/hall.rm"), std::ios::binary);
  room << "[LORVEX ROOM]\r\nHall\r\n&DESC\r\n";
  const std::string chunk(1 << 20, 'y');
  for (int i = 0; i < megabytes; ++i) room << chunk;
  room << "\r\nThe end.\r\n%H\r\n";
}

// Plays that game in the real player, under an address-space limit: it enters the room and
// quits.
BinaryRun PlayHugeFieldGame(GameFixture& game, int megabytes, rlim_t addressSpaceLimit) {
  MakeHugeFieldGame(game, megabytes);
  const fs::path input = game.scratch_.path() / ".input";
  WriteFile(input, game.folder() + "\n\nquit\n");
  return RunBinary(game.scratch_.path(), input, addressSpaceLimit);
}

// A field is held about once while it is read and shown: 100 MB fit in 256 MB.
TEST(Memory, AHugeFieldIsShownUnderALimitOfAFewTimesItsSize) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no memory limit under AddressSanitizer";
  GameFixture game;
  const BinaryRun run = PlayHugeFieldGame(game, 100, 256u << 20);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("out of memory"), std::string::npos);
  EXPECT_NE(run.output.find("The end.\n"), std::string::npos);
}

TEST(Memory, RunningOutOfMemoryEndsWithOneLineAndStatusZero) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no memory limit under AddressSanitizer";
  GameFixture game;
  const BinaryRun run = PlayHugeFieldGame(game, 200, 96u << 20);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("lorvex: out of memory\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace lorvex::testing
