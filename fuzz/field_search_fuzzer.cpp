// Differential fuzzing of the reads that take fields where they stand in the read-ahead: the
// search for a field, then every field to the end by each kind of read in turn, against the same
// steps through the byte-by-byte collecting path. Both run on the same file, read in the same
// pieces, with the same host call made to fail; every answer, field, position, end flag,
// failure and host call must be the same, with the widest vectors the processor has, with
// vectors of at most 32 bytes and with the 16-byte ones.
//
// Input: byte 0 is the read size in bytes (0: the full chunk), byte 1 picks the host call that
// fails (0: none), whether the reads start again and the search (its top two bits: the
// end-testing search, the comment-skipping reads until the field, the field reads until it, or
// each in turn), byte 2 the channel and the error; then the wanted field up to the first LF; the
// rest is the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "fuzz/work_folder.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/fault_injecting_file_system.h"
#include "tests/scripted_host.h"

namespace {

struct SearchInput {
  size_t readChunk = lorvex::kLongestRead;
  long failingCall = 0;
  lorvex::HostError error = lorvex::HostError::IoError;
  int channel = 1;
  bool rewindBeforeReads = false;
  int search = 0;  // kSearchKinds: each in turn
  std::string wanted;
  std::string file;
};

SearchInput Parse(const uint8_t* data, size_t size) {
  SearchInput input;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 3) return input;
  if (data[0] != 0) input.readChunk = data[0];
  input.failingCall = data[1] % 32;
  input.rewindBeforeReads = (data[1] & 0x20) != 0;
  input.search = data[1] >> 6;
  input.channel = (data[2] & 1) ? 5 : 1;
  const lorvex::HostError errors[] = {lorvex::HostError::IoError, lorvex::HostError::Locked,
                                      lorvex::HostError::AccessDenied};
  input.error = errors[(data[2] >> 1) % 3];
  const size_t lineEnd = bytes.find('\n', 3);
  input.wanted = bytes.substr(3, lineEnd == std::string::npos ? std::string::npos : lineEnd - 3);
  if (lineEnd != std::string::npos) input.file = bytes.substr(lineEnd + 1);
  return input;
}

// Everything a search leaves that a later step could see.
struct Step {
  int found = -1;
  uint64_t position = 0;
  uint64_t roomPosition = 0;
  bool atEnd = false;
  long failures = 0;
  int lastFailure = 0;
  long hostCalls = 0;
  lorvex::Trap armed = lorvex::Trap::None;
  std::string nextField;
  std::string nextText;  // and the comment-skipping read after it
  bool nextTextFound = false;
  bool operator==(const Step&) const = default;
};

// One read after the searches, and what it left.
struct FieldStep {
  int kind = 0;
  bool delivered = false;
  std::string field;
  uint64_t fieldStart = 0;
  uint64_t position = 0;
  bool atEnd = false;
  long failures = 0;
  int lastFailure = 0;
  long hostCalls = 0;
  lorvex::Trap armed = lorvex::Trap::None;
  bool operator==(const FieldStep&) const = default;
};

struct Outcome {
  std::vector<Step> steps;
  std::vector<FieldStep> reads;
  bool ended = false;
  bool operator==(const Outcome&) const = default;
};

constexpr int kSearches = 3;
constexpr int kSearchKinds = 3;

bool Search(lorvex::GameState& state, const SearchInput& input, int search) {
  const int kind = input.search < kSearchKinds ? input.search : search % kSearchKinds;
  switch (kind) {
    case 0:
      return lorvex::ReadOnToField(state, input.channel, input.wanted);
    case 1:
      return lorvex::ReadNextFieldsUntil(state, input.channel, input.wanted);
    default:
      return lorvex::ReadFieldsUntil(state, input.channel, input.wanted);
  }
}

Outcome Run(const SearchInput& input, bool inPlace,
            size_t widestSearchVector = lorvex::kWidestSearchVector) {
  lorvex::testing::TestConsole console;  // no keys and no lines: the input has ended
  lorvex::FaultInjectingFileSystem& files = console.files;
  lorvex::GameState& state = console.state;
  state.channels.readChunk = input.readChunk;
  state.channels.inPlaceReads = inPlace;
  state.channels.widestSearchVector = widestSearchVector;

  Outcome outcome;
  lorvex::OpenChannel(state, "search.txt", 1, lorvex::ChannelMode::Read);
  if (input.channel != 1)
    lorvex::OpenChannel(state, "search.txt", input.channel, lorvex::ChannelMode::Read);
  if (input.failingCall != 0) {
    files.faults.failAtCall = files.faults.callCount + input.failingCall;
    files.faults.injectedError = input.error;
  }
  try {
    for (int search = 0; search < kSearches; ++search) {
      Step step;
      step.found = Search(state, input, search) ? 1 : 0;
      // The field after the search shows where it left the channel.
      step.nextField = "<none>";
      lorvex::StepSucceeded(state,
                            [&] { lorvex::ReadField(state, input.channel, step.nextField); });
      step.nextTextFound = lorvex::ReadNextField(state, input.channel, step.nextText);
      const lorvex::FileChannel& channel = state.channels.channels[size_t(input.channel)];
      step.position = channel.position;
      step.atEnd = channel.atEnd;
      step.roomPosition = state.channels.channels[1].position;
      step.failures = state.trap.failureCount;
      step.lastFailure = state.trap.lastFailure;
      step.hostCalls = files.faults.callCount;
      step.armed = state.trap.armed;
      outcome.steps.push_back(step);
    }
    // Then every field to the end of the data, by the field read (asking where the field
    // starts), the comment-skipping read (copied and viewed) and the skip in turn; from where the
    // searches left the channel, or from the start again with what was read ahead kept where it
    // may be.
    if (input.rewindBeforeReads) lorvex::RewindKeepingReadAhead(state, input.channel);
    for (size_t read = 0; read <= input.file.size() + 1; ++read) {
      FieldStep step;
      step.kind = int(read % 4);
      step.field = "<none>";
      switch (step.kind) {
        case 0:
          step.delivered = lorvex::StepSucceeded(state, [&] {
            lorvex::ReadField(state, input.channel, step.field, &step.fieldStart);
          });
          break;
        case 1:
          step.delivered = lorvex::ReadNextField(state, input.channel, step.field);
          break;
        case 2: {
          std::string_view viewed;
          step.delivered = lorvex::ViewNextField(state, input.channel, viewed);
          step.field = viewed;
          break;
        }
        default:
          step.delivered = lorvex::SkipField(state, input.channel);
      }
      const lorvex::FileChannel& channel = state.channels.channels[size_t(input.channel)];
      step.position = channel.position;
      step.atEnd = channel.atEnd;
      step.failures = state.trap.failureCount;
      step.lastFailure = state.trap.lastFailure;
      step.hostCalls = files.faults.callCount;
      step.armed = state.trap.armed;
      outcome.reads.push_back(step);
      if (!step.delivered) break;
    }
  } catch (const lorvex::ProgramEndRequest&) {
    outcome.ended = true;  // the reader trap ends the program on a failure other than the end
  }
  lorvex::CloseAllChannels(state);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WorkFolder work;
  const SearchInput input = Parse(data, size);
  {
    std::ofstream out("search.txt", std::ios::binary | std::ios::trunc);
    out << input.file;
  }
  const Outcome inPlace = Run(input, true);
  const Outcome exact = Run(input, false);
  // The search's narrower loops as well, where the processor has wider ones.
  for (const size_t widest : {size_t(32), size_t(16)}) {
    if (!(Run(input, true, widest) == exact)) {
      std::fprintf(stderr,
                   "lorvex fuzz: the search in place with vectors of at most %zu bytes differs "
                   "from the exact reader\n",
                   widest);
      std::abort();
    }
  }
  if (!(inPlace == exact)) {
    std::fprintf(stderr, "lorvex fuzz: the reads in place differ from the exact reader\n");
    for (const auto* outcome : {&inPlace, &exact}) {
      std::fprintf(stderr, "%s: ended %d\n", outcome == &inPlace ? "in place" : "exact",
                   int(outcome->ended));
      for (const Step& step : outcome->steps) {
        std::fprintf(
            stderr,
            "  found %d position %llu room %llu end %d failures %ld last %d calls %ld text \"%s\" "
            "next \"%s\"\n",
            step.found, (unsigned long long)step.position, (unsigned long long)step.roomPosition,
            int(step.atEnd), step.failures, step.lastFailure, step.hostCalls, step.nextText.c_str(),
            step.nextField.c_str());
      }
      for (const FieldStep& read : outcome->reads) {
        std::fprintf(stderr,
                     "  read %d delivered %d field \"%s\" start %llu position %llu end %d "
                     "failures %ld last %d calls %ld\n",
                     read.kind, int(read.delivered), read.field.c_str(),
                     (unsigned long long)read.fieldStart, (unsigned long long)read.position,
                     int(read.atEnd), read.failures, read.lastFailure, read.hostCalls);
      }
    }
    std::abort();
  }
  return 0;
}
