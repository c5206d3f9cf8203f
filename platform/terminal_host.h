// The terminal host: the 80x25 screen model drawn in a real terminal, keys read from it.
#pragma once

#include <csignal>

#include "host/host.h"

namespace lorvex {

// Takes over the terminal on standard input and output (raw keys, no echo, the alternate screen)
// and fills the host's key, drawing and bell calls. False, with nothing changed, when the
// terminal cannot be driven. Once stopRequested becomes non-zero (a signal handler sets it),
// every key read reports the end of the input, which ends the program in the usual way. Call
// after the handlers for the stopping signals are installed, so the terminal library leaves
// them alone.
bool OpenTerminalHost(Host& host, const volatile std::sig_atomic_t* stopRequested);

// Gives the terminal back as it was: echo and line mode, a visible cursor, the main screen.
// Safe to call more than once and when the terminal was never taken over.
void CloseTerminalHost();

}  // namespace lorvex
