// The plain stream host: typed lines in, the transcript out as UTF-8 text.
#include "platform/plain_stream_host.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "host/code_page.h"

namespace lorvex {

namespace {

// The 255 characters a prompt holds, each at most four bytes of UTF-8.
constexpr size_t kLongestKeptLine = 255 * 4;

// Output may wait while whole lines of input are already there to be read (a script fed faster
// than it is played), so that its reader is woken once for many answers, not at every command;
// it waits no longer than this.
constexpr std::chrono::microseconds kLongestOutputWait{200};

// Whether a whole line of input is in the stream's buffer, so that reading it cannot block.
// Where the C library does not tell, a read is taken as one that may block.
bool WholeLineBuffered(std::FILE* input) {
#if defined(__GLIBC__)
  const char* next = input->_IO_read_ptr;
  const char* end = input->_IO_read_end;
  return next != nullptr && next < end && std::memchr(next, '\n', size_t(end - next)) != nullptr;
#else
  (void)input;
  return false;
#endif
}

// Whether output is in the stream's buffer, not yet written.
bool OutputWaiting(std::FILE* output) {
#if defined(__GLIBC__)
  return __fpending(output) > 0;
#else
  (void)output;
  return true;
#endif
}

struct PlainStream {
  std::FILE* input;
  std::FILE* output;
  const volatile std::sig_atomic_t* stopRequested;
  bool atLineStart = true;
  bool outputFailed = false;
  // The line just read was shown by the terminal as it was typed, line end included: the echo
  // of it that the engine writes next is left out, so a screen reader hears it once.
  bool skipEcho = false;
  bool inputIsNoTerminal = false;  // known once a terminal's question was refused
  std::string converted = {};      // the event being written, as UTF-8
  // Since when output has waited in the buffer while lines of input were at hand.
  std::optional<std::chrono::steady_clock::time_point> outputWaitingSince = {};

  bool Stopped() const { return stopRequested && *stopRequested; }

  void Write(std::string_view text) {
    if (outputFailed || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), output) != text.size()) outputFailed = true;
    atLineStart = text.back() == '\n';
  }

  void WriteLineEnd() {
    if (outputFailed) return;
    if (std::putc('\n', output) == EOF) outputFailed = true;
    atLineStart = true;
  }

  // Whether the input is a terminal that shows what is typed (a pipe or a file shows nothing).
  // A terminal's echo may be switched at any line, so it is asked each time; an input that is no
  // terminal never becomes one, so that is asked once.
  bool InputEchoes() {
    if (inputIsNoTerminal) return false;
    termios modes{};
    int descriptor = fileno(input);
    if (descriptor < 0) return false;
    if (tcgetattr(descriptor, &modes) != 0) {
      inputIsNoTerminal = errno == ENOTTY;
      return false;
    }
    return (modes.c_lflag & ECHO) != 0;
  }

  // The end of the input: the last prompt gets its line end, so the output ends with one.
  void EndOutput() {
    if (!atLineStart) Write("\n");
    if (!outputFailed && std::fflush(output) != 0) outputFailed = true;
  }

  void Transcript(TranscriptEvent event, std::string_view text) {
    if (skipEcho) {
      if (event == TranscriptEvent::Echo) return;
      skipEcho = false;
      if (event == TranscriptEvent::LineEnd) {
        atLineStart = true;  // the terminal's own line end stands there
        return;
      }
      atLineStart = true;
    }
    // Each event goes out in one write; a conversion is made in storage kept from one event to
    // the next.
    switch (event) {
      case TranscriptEvent::Echo:
      case TranscriptEvent::Text:
        Write(CodePageAsUtf8(text, converted));
        break;
      case TranscriptEvent::LineEnd:
        WriteLineEnd();
        break;
      case TranscriptEvent::StatusLine:
        converted.clear();
        if (!atLineStart) converted += '\n';
        AppendCodePageAsUtf8(converted, text);
        converted += '\n';
        Write(converted);
        break;
    }
  }

  // Whoever drives the stream sees everything up to the question before it has to answer: the
  // output is written out when the read could wait for the next line, and at the latest
  // kLongestOutputWait after it began to wait.
  void FlushBeforeRead() {
    if (outputFailed) return;
    if (WholeLineBuffered(input)) {
      if (!OutputWaiting(output)) {
        outputWaitingSince.reset();
        return;
      }
      const auto now = std::chrono::steady_clock::now();
      if (!outputWaitingSince) outputWaitingSince = now;
      if (now - *outputWaitingSince < kLongestOutputWait) return;
    }
    outputWaitingSince.reset();
    if (std::fflush(output) != 0) outputFailed = true;
  }

  std::optional<std::string> ReadLine() {
    FlushBeforeRead();
    std::string line;
    bool any = false;
    bool echoed = InputEchoes();
    for (;;) {
      if (Stopped() || outputFailed) {
        EndOutput();
        return std::nullopt;
      }
      errno = 0;
      int c = std::getc(input);
      if (c == EOF) {
        if (std::ferror(input) && errno == EINTR) {
          // A signal woke the read: stop if it asked for that, otherwise read on.
          std::clearerr(input);
          continue;
        }
        if (!any) {
          EndOutput();
          return std::nullopt;
        }
        break;
      }
      any = true;
      if (c == '\n') break;
      // What a prompt could not take is dropped as it arrives: a line of any length costs no
      // more memory than the longest one a prompt holds.
      if (line.size() < kLongestKeptLine) line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    skipEcho = echoed;
    return TypedLineToCodePage(line);
  }
};

}  // namespace

Host MakePlainStreamHost(std::FILE* input, std::FILE* output,
                         const volatile std::sig_atomic_t* stopRequested, bool inputMayBeTerminal) {
  auto stream = std::make_shared<PlainStream>(PlainStream{input, output, stopRequested});
  stream->inputIsNoTerminal = !inputMayBeTerminal;
  Host host;
  host.lineMode = true;
  host.readKey = [](bool) { return int(kKeyEndOfInput); };
  host.readLine = [stream] { return stream->ReadLine(); };
  host.present = [](const Screen&) {};
  host.bell = [] {};
  host.transcript = [stream](TranscriptEvent event, std::string_view text) {
    stream->Transcript(event, text);
  };
  return host;
}

}  // namespace lorvex
