// Large buffers the capture fills at stream rate (the video ring, the recording chunks) are marked
// for transparent huge pages: their first use then faults in a few 2 MB pages instead of thousands
// of 4 kB ones, which on a virtual machine cost more than the copy itself. A hint only: without
// huge pages the memory works the same.
#pragma once

#include <cstddef>

namespace capture {

constexpr size_t kHugePageSize = size_t{2} << 20;

// Marks the whole huge pages that lie inside [start, start + length).
void AdviseHugePages(void* start, size_t length);

}  // namespace capture
