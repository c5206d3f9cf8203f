// The one table from the system's error numbers to the host errors of the file system: the
// POSIX host and the browser's host (whose file system gives the same numbers) both read it, so
// the same refusal takes the same failure number on each.
#pragma once

#include "host/file_system.h"

namespace lorvex {

// ENOENT gives NotFound: whether the file or a folder on its way is missing, only a look at the
// path tells, which the host does itself.
HostError HostErrorOf(int systemError);

}  // namespace lorvex
