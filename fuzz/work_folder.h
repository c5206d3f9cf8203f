// A folder of its own for a fuzzer's files, made once per process. Channels take relative paths
// only, so each run enters it and leaves it again: libFuzzer's own paths are relative to where
// it started.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class WorkFolder {
 public:
  WorkFolder() : previous_(std::filesystem::current_path()) {
    static const std::filesystem::path folder = [] {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "lorvex-fuzz-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      return std::filesystem::path(pattern);
    }();
    std::filesystem::current_path(folder);
  }
  ~WorkFolder() { std::filesystem::current_path(previous_); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  std::filesystem::path previous_;
};
