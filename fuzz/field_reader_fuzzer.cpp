// Fuzzes the field reader and the number rule: the input is a file read field by field on every
// kind of read, and a text given to the number conversions. Nothing may crash, leak or loop, a
// field never holds a NUL byte, and every read consumes data or ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "files/field_reader.h"
#include "files/file_channel.h"
#include "files/numbers.h"
#include "fuzz/work_folder.h"
#include "state/control.h"
#include "state/failure_trap.h"
#include "state/game_state.h"
#include "tests/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WorkFolder work;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out("fields.txt", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  lorvex::testing::TestConsole console;  // no keys and no lines: the input has ended
  lorvex::GameState& state = console.state;

  // Every kind of read in turn, chosen by the first byte, until the data ends.
  lorvex::OpenChannel(state, "fields.txt", 2, lorvex::ChannelMode::Read);
  constexpr int kReadKinds = 4;
  const int kind = size > 0 ? data[0] % kReadKinds : 0;
  for (size_t reads = 0; reads <= size + 1; ++reads) {
    std::string field;
    int16_t number = 0;
    bool delivered = false;
    try {
      switch ((kind + reads) % kReadKinds) {
        case 0:
          delivered = lorvex::StepSucceeded(state, [&] { lorvex::ReadField(state, 2, field); });
          break;
        case 1:
          delivered = lorvex::ReadNextField(state, 2, field);
          break;
        case 2: {
          std::string_view viewed;
          delivered = lorvex::ViewNextField(state, 2, viewed);
          field = viewed;
          break;
        }
        default:
          delivered =
              lorvex::StepSucceeded(state, [&] { lorvex::ReadIntegerField(state, 2, number); });
      }
    } catch (const lorvex::ProgramEndRequest&) {
      break;  // the reader trap ends the program on a failure other than the end of the data
    }
    if (field.find('\0') != std::string::npos) std::abort();
    if (!delivered) break;
  }
  lorvex::CloseAllChannels(state);

  // The number rule on the whole input as text, and its rounding.
  const lorvex::ParsedNumber parsed = lorvex::ParseNumber(bytes);
  double value = 0;
  lorvex::ArmTrap(state, lorvex::Trap::None);
  lorvex::TextToNumber(state, bytes, value);
  if (parsed.failure == 0 &&
      !(value == parsed.value || (value != value && parsed.value != parsed.value))) {
    std::abort();
  }
  int16_t rounded = 0;
  lorvex::RoundToInteger(state, value, rounded);
  return 0;
}
