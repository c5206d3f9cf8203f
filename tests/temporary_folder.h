// Fresh folders under the system's temporary folder for the tests, the fuzzers and the
// benchmarks: each made with a name of its own, and removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lorvex::testing {

// Makes a new folder named prefix + "-" + six random characters; throws when it cannot.
inline std::filesystem::path MakeTemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  return pattern;
}

// A temporary folder for as long as this lives.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix = "lorvex")
      : path_(MakeTemporaryFolder(prefix)) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary folder that is the current directory while it lives: the game's paths are
// relative, and the scratch file of a copy lands here.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "lorvex-test")
      : folder_(prefix), previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
  std::filesystem::path previous_;
};

}  // namespace lorvex::testing
