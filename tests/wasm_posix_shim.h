// For the browser build's test program only: its C library has no renameat2, so the POSIX file
// system (which the tests' harness uses) falls back from it as on a file system without one.
#pragma once

#include <errno.h>

#define RENAME_NOREPLACE (1 << 0)

static inline int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
