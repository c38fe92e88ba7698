/*
 * Sets glibc's allocation thresholds once per process under call_once; elsewhere the function does
 * nothing.
 */
#include "reports/writer_buffers.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velt {

void KeepWriterBuffersInTheHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
        // Blocks up to 32 MiB come from the heap, trimmed back only past 64 MiB free.
        mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
        mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
    });
#endif
}

}  // namespace velt
