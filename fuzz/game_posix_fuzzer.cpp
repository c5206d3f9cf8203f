// libFuzzer target: the whole-game inputs of lorvex_fuzz played on the real POSIX file system,
// in a sandbox folder written for each run: slower, but it reaches the host's own resolution,
// confinement and error paths. A run that does not end cleanly, or that touches a file outside
// its play folder, aborts.
#include <cstdio>
#include <cstdlib>

#include "fuzz/game_from_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lorvex::fuzzing::PlayResult result = lorvex::fuzzing::PlayBytes(data, size);
  if (!result.problem.empty()) {
    std::fprintf(stderr, "lorvex fuzz: %s\n--- transcript ---\n%s\n", result.problem.c_str(),
                 result.transcript.c_str());
    std::abort();
  }
  return 0;
}
