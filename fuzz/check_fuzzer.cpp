// libFuzzer target for the authors' checker: every input is a whole game folder in the game
// fuzzer's format (game_from_bytes.h). The checker runs over it with its map and walkthrough;
// it must not crash, hang, leak a descriptor or change a single file of the folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "check/checker.h"
#include "fuzz/game_from_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  using namespace lorvex::fuzzing;
  const GameInput game = GameFromBytes(data, size);
  std::string pattern = (fs::temp_directory_path() / "lorvex-check-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 0;
  const fs::path play = pattern;
  for (const auto& [path, bytes] : game.files) WriteBytes(play / kGameFolder / path, bytes);
  if (game.hasSaves) fs::create_directories(play / kGameFolder / "SAVES");
  fs::create_directories(play / kGameFolder);
  const auto before = Listing(play);
  const int descriptors = OpenDescriptorCount();
  const fs::path previous = fs::current_path();
  fs::current_path(play);
  std::string problem;
  for (const char* mode : {"--format=json", "--map", "--walkthrough"}) {
    std::ostringstream out, err;
    const int status =
        lorvex::check::RunChecker({mode, "--max-states", "20000", kGameFolder}, out, err, false);
    if (status != 0 && status != 1)
      problem = std::string(mode) + ": exit status " + std::to_string(status);
  }
  fs::current_path(previous);
  if (Listing(play) != before) problem = "the checker changed the game folder";
  if (OpenDescriptorCount() != descriptors) problem = "the checker left a file open";
  std::error_code ignored;
  fs::remove_all(play, ignored);
  if (!problem.empty()) {
    std::fprintf(stderr, "lorvex check fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
