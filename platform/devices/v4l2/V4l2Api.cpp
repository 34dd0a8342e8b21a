// The real V4L2 call table.
#include "V4l2Api.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat::devices {
namespace {

constexpr const char* DEVICE_FOLDER = "/dev";
constexpr std::string_view NODE_PREFIX = "video";

// The number of a "video<N>" name, or -1.
long nodeNumber(std::string_view name) {
    // "video" alone and names with another prefix give -1.
    if (name.substr(0, NODE_PREFIX.size()) != NODE_PREFIX || name.size() == NODE_PREFIX.size()) return -1;
    const std::string digits(name.substr(NODE_PREFIX.size()));
    // Only digits may follow the prefix: "video0" gives 0, while "video-1" gives -1.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Sorting the (number, path) pairs orders nodes by number, so video2 comes before video10, unlike
// in name order.
std::vector<std::string> listVideoNodes() {
    std::vector<std::pair<long, std::string>> found;
    // A folder that cannot be opened yields an empty list.
    if (DIR* folder = ::opendir(DEVICE_FOLDER)) {
        while (const dirent* entry = ::readdir(folder)) {
            const long number = nodeNumber(entry->d_name);
            if (number >= 0) found.emplace_back(number, std::string(DEVICE_FOLDER) + "/" + entry->d_name);
        }
        ::closedir(folder);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> nodes;
    for (auto& [number, path] : found) nodes.push_back(std::move(path));
    return nodes;
}

}  // namespace

V4l2Api systemV4l2Api() {
    V4l2Api api;
    api.listNodes = listVideoNodes;
    api.open = [](const std::string& path, int flags) { return ::open(path.c_str(), flags); };
    api.close = [](int fd) { return ::close(fd); };
    // The call is retried while a signal interrupts it, so callers never see EINTR from this
    // entry.
    api.ioctl = [](int fd, unsigned long request, void* arg) {
        int result;
        do {
            result = ::ioctl(fd, request, arg);
        } while (result == -1 && errno == EINTR);
        return result;
    };
    // The mapping is shared and readable and writable, matching the table's contract.
    api.mmap = [](size_t length, int fd, off_t offset) {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    };
    api.munmap = [](void* address, size_t length) { return ::munmap(address, length); };
    api.poll = [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); };
    return api;
}

}  // namespace plat::devices
