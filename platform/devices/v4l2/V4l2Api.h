// The system calls the USB video provider makes, as a table: the real one calls the kernel's
// V4L2 interface, tests fill it with scripted answers. Each entry behaves like the call it
// stands for: -1 (MAP_FAILED for mmap) with errno set on failure.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "PlatformExport.h"

namespace plat::devices {

struct V4l2Api {
    std::function<std::vector<std::string>()> listNodes;  // the /dev/video* nodes, in number order
    std::function<int(const std::string& path, int flags)> open;
    std::function<int(int fd)> close;
    std::function<int(int fd, unsigned long request, void* arg)> ioctl;
    std::function<void*(size_t length, int fd, off_t offset)> mmap;  // shared, read and write
    std::function<int(void* address, size_t length)> munmap;
    std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
};

// The table over the real system calls.
PLAT_DEVICES_API V4l2Api systemV4l2Api();

}  // namespace plat::devices
