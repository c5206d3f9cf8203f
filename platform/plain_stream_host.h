// The plain stream: the game as a running text on standard output and typed lines on standard
// input, for pipes, scripted walkthroughs and screen readers. No escape code and no control byte
// of game text ever reaches the output; the screen model is kept but never drawn.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/host.h"

namespace lorvex {

// The size of the buffers the program gives the plain stream's two streams.
constexpr size_t kPlainStreamBuffer = 16 * 1024;

// A line-mode host over two stdio streams. Every prompt and key wait takes one input line; the
// end of the input ends the program. When stopRequested is given and becomes non-zero (a signal
// handler sets it), the next read reports the end of the input, so the program ends as usual. A
// failed write (the reader went away) ends it the same way at the next read. An input known to
// be no terminal (inputMayBeTerminal false) is never asked whether it echoes.
Host MakePlainStreamHost(std::FILE* input, std::FILE* output,
                         const volatile std::sig_atomic_t* stopRequested = nullptr,
                         bool inputMayBeTerminal = true);

}  // namespace lorvex
