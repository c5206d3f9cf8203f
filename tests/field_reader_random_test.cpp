// The field reader against a plain statement of the field rules, on many generated files made of
// the bytes that matter to the syntax: every field must come out the same.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "state/failure_trap.h"
#include "test_support.h"

namespace lorvex::testing {
namespace {

// The collecting rule, byte by byte (a NUL is dropped while collecting, after the field's kind
// has been decided); nullopt when no field begins before the end of the data.
std::optional<std::string> CollectByRule(const std::string& data, size_t& at) {
  while (at < data.size() && data[at] == ' ') ++at;
  if (at == data.size()) return std::nullopt;
  std::string out;
  if (data[at] == '"') {
    out += data[at++];
    for (; at < data.size() && data[at] != '"'; ++at) {
      if (data[at] != '\0') out += data[at];
    }
    if (at == data.size()) return out;
    ++at;
    while (at < data.size() && data[at] == ' ') ++at;
    if (at < data.size() && data[at] == ',') {
      ++at;
    } else if (at < data.size() && data[at] == '\r') {
      ++at;
      if (at < data.size() && data[at] == '\n') ++at;
    }
    return out;
  }
  while (at < data.size()) {
    const char c = data[at++];
    if (c == ',') return out;
    if (c == '\r') {
      if (at < data.size() && data[at] == '\n') ++at;
      return out;
    }
    if (c == '\n') {
      while (at < data.size() && data[at] == '\n') ++at;
      if (at < data.size() && data[at] == '\r') ++at;
      continue;
    }
    if (c != '\0') out += c;
  }
  return out;
}

// The trimming rule.
std::string TrimByRule(const std::string& collected) {
  size_t start = 0;
  while (start < collected.size() &&
         (collected[start] == ' ' || collected[start] == '\t' || collected[start] == '\n')) {
    ++start;
  }
  if (start < collected.size() && collected[start] == '"') {
    const size_t close = collected.find('"', start + 1);
    return collected.substr(start + 1,
                            close == std::string::npos ? std::string::npos : close - start - 1);
  }
  std::string value = collected.substr(start, collected.find(',', start) - start);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

TEST(FieldReaderRules, GeneratedFilesReadAsTheRulesSay) {
  ScratchFolder scratch;
  TestConsole console;
  GameState& state = console.state;
  std::mt19937 random(2026);
  const std::string alphabet = std::string("  ,,\r\r\n\"\t#ab") + std::string(1, '\0');
  for (int file = 0; file < 3000; ++file) {
    std::string bytes;
    const int length = int(random() % 120);
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    WriteFile("f.txt", bytes);

    std::vector<std::string> expected;
    size_t at = 0;
    while (auto collected = CollectByRule(bytes, at)) expected.push_back(TrimByRule(*collected));

    // Also read in small pieces, so that every byte once stands at the end of a read.
    const size_t chunk = file % 3 == 0 ? size_t(1 + random() % 9) : kReadChunk;
    state.channels.readChunk = chunk;
    std::vector<std::string> actual;
    OpenChannel(state, "f.txt", 2, ChannelMode::Read);
    for (size_t guard = 0; guard <= bytes.size() + 1; ++guard) {
      std::string field = "<unchanged>";
      if (!StepSucceeded(state, [&] { ReadField(state, 2, field); })) {
        EXPECT_EQ(state.trap.lastFailure, kInputPastEndOfFile);
        EXPECT_EQ(field, "<unchanged>");
        break;
      }
      actual.push_back(field);
    }
    CloseChannel(state, 2);
    ASSERT_EQ(actual, expected) << "file bytes: " << ::testing::PrintToString(bytes) << ", read "
                                << chunk << " bytes at a time";
  }
}

}  // namespace
}  // namespace lorvex::testing
