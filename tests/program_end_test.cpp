// The program's ends after a failure nothing else caught: the terminal first, then one line on
// standard error, and the same exit status as every other end.
#include "main/program_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

namespace lorvex {
namespace {

struct EndCase {
  const char* name;
  std::function<void()> body;
  std::string errors;  // after the terminal's restoring, which writes "[restored]"
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgramEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, ExitsWithStatusZeroAndSaysWhatFailed) {
  const EndCase& c = GetParam();
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  int restores = 0;
  int status = RunToAnOrderlyEnd(
      c.body,
      [&] {
        ++restores;
        std::fputs("[restored]", errors);
      },
      errors);
  std::rewind(errors);
  std::string written;
  for (int byte; (byte = std::fgetc(errors)) != EOF;) written += char(byte);
  std::fclose(errors);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(written, c.errors);
  EXPECT_EQ(restores, c.errors.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Host, ProgramEnd,
    ::testing::Values(
        EndCase{"OrderlyEnd", [] {}, ""},
        EndCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "[restored]lorvex: out of memory\n"},
        EndCase{"StandardFailure", [] { throw std::length_error("basic_string::_M_create"); },
                "[restored]lorvex: unexpected failure: basic_string::_M_create\n"},
        EndCase{"AnythingElse", [] { throw 42; }, "[restored]lorvex: unexpected failure\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lorvex
