// Marking buffers for transparent huge pages (see HugePages.h).
#include "HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace capture {

void AdviseHugePages(void* start, size_t length) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (begin + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
    const uintptr_t end = (begin + length) & ~(uintptr_t{kHugePageSize} - 1);
    if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace capture
