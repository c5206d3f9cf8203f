// What the processor runs, for the few loops that have a wider way where it does. The answer is
// the C library's, which learned it at the program's start: asking the processor again (as the
// compiler's own feature test does, at every start of the program, in a constructor of its
// runtime) costs dozens of microseconds of each start in a virtual machine, where every such
// question leaves the guest.
#pragma once

namespace lorvex {

enum class ProcessorFeature { Avx2, Avx512F, Avx512BW };

bool ProcessorRuns(ProcessorFeature feature);

}  // namespace lorvex
