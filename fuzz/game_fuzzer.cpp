// libFuzzer target: every input is a whole game folder and a keyboard script (the format is
// described in game_from_bytes.h). The game is played to the end of the script with its folder
// in memory, so a run costs what the engine costs; a run that does not end cleanly, or that
// touches a file outside its game folder, aborts. lorvex_posix_fuzz plays the same inputs on
// the real file system.
#include <cstdio>
#include <cstdlib>

#include "fuzz/game_from_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lorvex::fuzzing::PlayResult result = lorvex::fuzzing::PlayBytesInMemory(data, size);
  if (!result.problem.empty()) {
    std::fprintf(stderr, "lorvex fuzz: %s\n--- transcript ---\n%s\n", result.problem.c_str(),
                 result.transcript.c_str());
    std::abort();
  }
  return 0;
}
