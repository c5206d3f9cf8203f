// A folder of its own for a fuzzer's files, made once per process. Channels take relative paths
// only, so each run enters it and leaves it again: libFuzzer's own paths are relative to where
// it started.
#pragma once

#include <filesystem>

#include "tests/temporary_folder.h"

class WorkFolder {
 public:
  WorkFolder() : previous_(std::filesystem::current_path()) {
    static const std::filesystem::path folder = lorvex::testing::MakeTemporaryFolder("lorvex-fuzz");
    std::filesystem::current_path(folder);
  }
  ~WorkFolder() { std::filesystem::current_path(previous_); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  std::filesystem::path previous_;
};
