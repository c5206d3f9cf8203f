#include "host/processor.h"

#include <cstddef>  // the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__)) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define LORVEX_LIBC_KNOWS_THE_PROCESSOR 1
#endif

namespace lorvex {

bool ProcessorRuns(ProcessorFeature feature) {
#if defined(LORVEX_LIBC_KNOWS_THE_PROCESSOR)
  // "Active": the processor has it and the system saves its registers (and no tunable turned
  // it off).
  switch (feature) {
    case ProcessorFeature::Avx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case ProcessorFeature::Avx512F:
      return CPU_FEATURE_ACTIVE(AVX512F);
    case ProcessorFeature::Avx512BW:
      return CPU_FEATURE_ACTIVE(AVX512BW);
  }
  return false;
#elif defined(__x86_64__) || defined(__i386__)
  switch (feature) {
    case ProcessorFeature::Avx2:
      return __builtin_cpu_supports("avx2");
    case ProcessorFeature::Avx512F:
      return __builtin_cpu_supports("avx512f");
    case ProcessorFeature::Avx512BW:
      return __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  (void)feature;
  return false;
#endif
}

}  // namespace lorvex
