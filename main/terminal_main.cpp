// The program's entry: picks the terminal or the plain stream, runs the program, and gives the
// terminal back on every end. Every end of the program exits with status 0.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "files/file_channel.h"
#include "state/control.h"
#include "state/game_state.h"
#include "start_up/start_up.h"
#include "host/host.h"
#include "platform/plain_stream_host.h"
#include "platform/posix_file_system.h"
#include "host/screen_text.h"
#include "platform/terminal_host.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) {
  stopRequested = 1;
}

// An interrupt, a termination request or a hang-up only sets the flag: the next key or line read
// reports the end of the input, so the program ends through its usual path and the terminal is
// restored. No restart flag, so a blocked read wakes up to notice it.
void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays ignored, as under nohup or in a background job.
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  // A reader that goes away makes writes fail, which the plain stream turns into an end.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main() {
  using namespace lorvex;
  InstallStopHandlers();
  Host host;
  try {
    const bool inputIsTerminal = isatty(STDIN_FILENO);
    bool onTerminal = inputIsTerminal && isatty(STDOUT_FILENO);
    if (!onTerminal || !OpenTerminalHost(host, &stopRequested)) {
      // The plain stream's buffers are given, so the C library does not ask each stream what it
      // is (a status and a terminal question) to size and choose one; the output is written
      // when the plain stream says.
      static char inputBuffer[kPlainStreamBuffer], outputBuffer[kPlainStreamBuffer];
      std::setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
      std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
      host = MakePlainStreamHost(stdin, stdout, &stopRequested, inputIsTerminal);
    }
    PosixFileSystem files;
    host.files = &files;
    host.stopRequested = &stopRequested;
    // On the heap and default-initialised: the channels' storage is touched only where a
    // channel is used, and the calls below run in stack pages that are already there.
    const std::unique_ptr<GameState> owned(new GameState);
    GameState& state = *owned;
    state.host = &host;
    bool brokenOff = false;
    try {
      RunProgram(state);
    } catch (const ProgramEndRequest& end) {
      brokenOff = end.atOnce;
    }
    // Ends that do not pass through the orderly end (Ctrl-C, the end of the input, a signal)
    // still get what was written to the game's files onto the disk.
    CloseAllChannels(state);
    CloseTerminalHost();
    // The terminal's own screen is back: the last screen goes there as text, so the way the game
    // ended stays in the scrollback. Not after Ctrl-C, where the player asked to leave at once,
    // and not after a stopping signal, which asks the same from outside (a hang-up also means
    // nobody is there to read it).
    if (!host.lineMode && !brokenOff && !stopRequested) {
      std::string ending = ScreenText(state.console.screen);
      std::fwrite(ending.data(), 1, ending.size(), stdout);
    }
    std::fflush(stdout);
    return 0;
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit set on the process): an end like any other, the terminal given
    // back, one line to say why.
    CloseTerminalHost();
    std::fflush(stdout);
    std::fputs("lorvex: out of memory\n", stderr);
    return 0;
  } catch (const std::exception& failure) {
    CloseTerminalHost();
    std::fprintf(stderr, "lorvex: %s\n", failure.what());
  } catch (...) {
    CloseTerminalHost();
    std::fprintf(stderr, "lorvex: unexpected failure\n");
  }
  return 1;
}
