// Plays every whole-game input of the folders given, on the real file system and in memory, as
// the two whole-game fuzzers do: scripts/coverage.sh runs it over the fuzz corpora, in a build
// that counts coverage, beside the test suite. Prints a count and every input with a problem.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/game_from_bytes.h"

int main(int argc, char** argv) {
  long played = 0, problems = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      for (const auto& result : {lorvex::fuzzing::PlayBytes(data, bytes.size()),
                                 lorvex::fuzzing::PlayBytesInMemory(data, bytes.size())}) {
        if (!result.problem.empty()) {
          ++problems;
          std::printf("%s: %s\n", entry.path().c_str(), result.problem.c_str());
        }
      }
      ++played;
    }
  }
  std::printf("played %ld inputs, %ld problems\n", played, problems);
  return problems == 0 ? 0 : 1;
}
