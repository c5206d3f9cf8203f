// Start-up and game selection through the whole program on a scripted keyboard.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_fixture.h"
#include "host/processor.h"
#include "test_support.h"

namespace lorvex::testing {
namespace {

// The input ending at the prompt leaves the room file open on its channel; the end of the game
// state closes it, so many games in one process leave no descriptor behind.
TEST(StartUp, GamesThatEndAtThePromptLeaveNoDescriptorOpen) {
  const int lowest = LowestFreeDescriptor();
  for (int run = 0; run < 50; ++run) {
    GameFixture game;
    game.Header();
    game.SimpleRoom("hall", "Hall", {"A hall."});
    game.Play({"LOOK"});
  }
  EXPECT_EQ(LowestFreeDescriptor(), lowest);
}

TEST(StartUp, AnswerZeroEndsAtOnceTouchingNoFile) {
  ScratchFolder folder;
  TestConsole console;
  console.TypeLine("0");
  EXPECT_TRUE(console.RunProgramToEnd());
  EXPECT_EQ(console.Row(1), "Lor-VEX v1.00b build 180708");
  EXPECT_EQ(console.Row(2), "What game should I load? (0 to exit) 0");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(StartUp, AnswersOtherThanZeroAreFolderNames) {
  for (const char* answer : {"00", "0x", ""}) {
    ScratchFolder folder;
    TestConsole console;
    console.TypeLine(answer);
    console.TypeLine("");  // the key after "Game not found"
    EXPECT_TRUE(console.RunProgramToEnd());
    EXPECT_NE(console.transcript.find("Game not found\nPress any key to exit...\n"),
              std::string::npos)
        << answer;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << answer;
  }
}

// The processor's features come from the C library, which learned them at its start; the
// compiler's runtime would ask the processor again at every start of the player, in a
// constructor that a single use of its feature test links in. Both give the same answers.
TEST(StartUp, TheProcessorIsAskedNothingMoreAtTheStart) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(ProcessorRuns(ProcessorFeature::Avx2), bool(__builtin_cpu_supports("avx2")));
  EXPECT_EQ(ProcessorRuns(ProcessorFeature::Avx512F), bool(__builtin_cpu_supports("avx512f")));
  EXPECT_EQ(ProcessorRuns(ProcessorFeature::Avx512BW), bool(__builtin_cpu_supports("avx512bw")));
#endif
  const std::optional<std::string> player = ReadFile(LORVEX_BINARY);
  ASSERT_TRUE(player.has_value());
  EXPECT_EQ(player->find("__cpu_indicator_init"), std::string::npos)
      << "the compiler's processor test is linked into the player (use ProcessorRuns)";
}

}  // namespace
}  // namespace lorvex::testing
