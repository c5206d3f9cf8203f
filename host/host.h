// What the engine needs from the machine: keys, a place to show the screen, the file system.
// The real terminal, the plain stream and the tests each fill one of these; the engine reaches
// the machine through nothing else.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/screen.h"

namespace lorvex {

// What the plain stream writes: printed characters (code-page bytes), line ends, the status line
// as one line of text, and the echo of a typed line after its prompt (followed by its line end),
// which a terminal that shows the typing has shown already.
enum class TranscriptEvent { Text, LineEnd, StatusLine, Echo };

struct Host {
  // Next key. With wait=false it answers kKeyNone when nothing has been typed yet; with wait=true
  // it blocks until a key arrives or the input ends (kKeyEndOfInput).
  std::function<int(bool wait)> readKey;

  // Line mode (plain stream): prompts and key waits each take one whole input line instead of
  // keys; nullopt means the input has ended.
  bool lineMode = false;
  std::function<std::optional<std::string>()> readLine;

  // Show the screen model; called before every wait for input and when the program ends.
  std::function<void(const Screen&)> present;
  std::function<void()> bell;
  std::function<void(TranscriptEvent, std::string_view)> transcript;
  // The line being typed at a prompt, after each key: its text (code-page bytes), the editing
  // position in it (from 0) and whether typing inserts; an empty text once the line is entered.
  // A host whose keys arrive through a text field of its own can hold the line there too.
  std::function<void(std::string_view line, size_t position, bool inserting)> editedLine;

  // Every file the game touches goes through this; the front end that fills the host owns it.
  FileSystem* files = nullptr;

  // Set by a stop signal (interrupt, termination, hang-up): the engine looks at it wherever it
  // could run long without waiting for input, and ends the program.
  const volatile std::sig_atomic_t* stopRequested = nullptr;
};

}  // namespace lorvex
