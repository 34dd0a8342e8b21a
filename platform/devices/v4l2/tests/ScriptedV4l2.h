// A scripted V4L2 table: capture nodes with their formats, sizes and intervals, and a camera's
// stream as a queue of frames (or a failure) that dequeues hand out through memory-mapped buffers
// of its own. poll() reports a frame when one is scripted; otherwise it waits on the caller's
// wake-up fd only, as the real poll would until the next frame.
#pragma once

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "V4l2Api.h"

namespace v4l2test {

// One discrete frame size and its frame intervals, given out by VIDIOC_ENUM_FRAMESIZES and
// VIDIOC_ENUM_FRAMEINTERVALS.
struct ScriptedSize {
    uint32_t width, height;
    std::vector<v4l2_fract> intervals;
};

// A pixel format. Its position in ScriptedNode::formats is the index that VIDIOC_ENUM_FMT answers
// for it.
struct ScriptedFormat {
    uint32_t fourcc;
    std::vector<ScriptedSize> sizes;
};

// One dequeue: a frame, or the errno the dequeue fails with.
struct ScriptedFrame {
    // The bytes are copied into the next queued buffer, cut to that buffer's size.
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
    // When non-zero, the dequeue fails with this errno; ENODEV also marks the node unplugged.
    int error = 0;
};

struct ScriptedNode {
    std::string card = "Scripted Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    // By default the node is a streaming video capture device; tests swap these flags to make
    // other kinds of node.
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<ScriptedFormat> formats;
    v4l2_pix_format current{};       // what VIDIOC_G_FMT says
    uint32_t extraBytesPerLine = 0;  // line padding the driver adds to YUYV
    // The halved width makes the answered size differ from the one asked for.
    bool changesSize = false;        // VIDIOC_S_FMT answers another size
    bool unplugged = false;          // set by a dequeue failing with ENODEV: no longer listed or opened
};

class ScriptedV4l2 {
public:
    // Tests edit this map directly between calls, and nodes are listed in path order.
    std::map<std::string, ScriptedNode> nodes;  // by path

    // Frames form one queue shared by all nodes, and each successful VIDIOC_DQBUF takes one.
    void script(ScriptedFrame frame) {
        std::lock_guard lock(m_Lock);
        m_Frames.push_back(std::move(frame));
    }
    // What the streaming set up.
    v4l2_pix_format setFormat() const {
        std::lock_guard lock(m_Lock);
        return m_SetFormat;
    }
    v4l2_fract setInterval() const {
        std::lock_guard lock(m_Lock);
        return m_SetInterval;
    }
    // Opens minus closes; zero means every fd that was opened was closed again.
    int openFds() const {
        std::lock_guard lock(m_Lock);
        return m_Open;
    }
    // Mappings made minus munmap calls.
    size_t mappedBuffers() const {
        std::lock_guard lock(m_Lock);
        return m_Mapped;
    }

    // Each function takes m_Lock. Each one captures `this`, so this object must outlive the
    // returned table and any copies of it.
    plat::devices::V4l2Api api() {
        plat::devices::V4l2Api a;
        a.listNodes = [this] {
            std::vector<std::string> out;
            std::lock_guard lock(m_Lock);
            for (const auto& [path, node] : nodes)
                if (!node.unplugged) out.push_back(path);
            return out;
        };
        // A missing or unplugged node fails with ENOENT, which the provider treats as simply not
        // there. Fds count up from 100 and are never reused.
        a.open = [this](const std::string& path, int) {
            std::lock_guard lock(m_Lock);
            if (!nodes.count(path) || nodes.at(path).unplugged) {
                errno = ENOENT;
                return -1;
            }
            m_FdNode[m_NextFd] = path;
            ++m_Open;
            return m_NextFd++;
        };
        a.close = [this](int fd) {
            std::lock_guard lock(m_Lock);
            m_FdNode.erase(fd);
            --m_Open;
            return 0;
        };
        // The fd picks the node it was opened on; an unknown fd throws from at().
        a.ioctl = [this](int fd, unsigned long request, void* arg) {
            std::lock_guard lock(m_Lock);
            return ioctl(nodes.at(m_FdNode.at(fd)), request, arg);
        };
        // The offset divided by BUFFER_SPACING is the buffer index: offset 2 << 24 gives buffer 2.
        // A length other than the buffer's size fails the way mmap does.
        a.mmap = [this](size_t length, int, off_t offset) -> void* {
            std::lock_guard lock(m_Lock);
            auto& buffer = m_Buffers.at(static_cast<size_t>(offset) / BUFFER_SPACING);
            if (length != buffer.size()) return MAP_FAILED;
            ++m_Mapped;
            return buffer.data();
        };
        // Nothing is freed here: the buffers belong to this object and are only counted.
        a.munmap = [this](void*, size_t) {
            std::lock_guard lock(m_Lock);
            --m_Mapped;
            return 0;
        };
        // The first fd is ready only when a frame is scripted and a buffer is queued. Otherwise
        // the real poll waits on the remaining fds, the caller's wake-up fd, with the lock already
        // released, so script() from another thread is not blocked meanwhile.
        a.poll = [this](pollfd* fds, nfds_t count, int timeoutMs) {
            {
                std::lock_guard lock(m_Lock);
                if (!m_Frames.empty() && !m_Queued.empty()) {
                    for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
                    fds[0].revents = POLLIN;
                    return 1;
                }
            }
            fds[0].revents = 0;
            return ::poll(fds + 1, count - 1, timeoutMs);
        };
        return a;
    }

private:
    // Buffer i sits at offset i × 16 MiB, so the mmap offset alone tells which buffer is meant.
    static constexpr size_t BUFFER_SPACING = 1 << 24;  // mmap offsets name buffers

    // Runs with m_Lock held. Any request not handled below fails with ENOTTY.
    int ioctl(ScriptedNode& node, unsigned long request, void* arg) {
        switch (request) {
            case VIDIOC_QUERYCAP: {
                auto* caps = static_cast<v4l2_capability*>(arg);
                // At most size − 1 bytes are copied into each field.
                std::strncpy(reinterpret_cast<char*>(caps->card), node.card.c_str(), sizeof caps->card - 1);
                std::strncpy(reinterpret_cast<char*>(caps->bus_info), node.busInfo.c_str(),
                             sizeof caps->bus_info - 1);
                // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps holds this node's own
                // capabilities.
                caps->capabilities = node.caps | V4L2_CAP_DEVICE_CAPS;
                caps->device_caps = node.caps;
                return 0;
            }
            case VIDIOC_ENUM_FMT: {
                auto* desc = static_cast<v4l2_fmtdesc*>(arg);
                // EINVAL past the last index is how a V4L2 enumeration ends.
                if (desc->index >= node.formats.size()) return fail(EINVAL);
                desc->pixelformat = node.formats[desc->index].fourcc;
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES: {
                auto* e = static_cast<v4l2_frmsizeenum*>(arg);
                const ScriptedFormat* format = find(node, e->pixel_format);
                if (!format || e->index >= format->sizes.size()) return fail(EINVAL);
                e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                e->discrete = {format->sizes[e->index].width, format->sizes[e->index].height};
                return 0;
            }
            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto* e = static_cast<v4l2_frmivalenum*>(arg);
                const ScriptedSize* size = find(node, e->pixel_format, e->width, e->height);
                if (!size || e->index >= size->intervals.size()) return fail(EINVAL);
                e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                e->discrete = size->intervals[e->index];
                return 0;
            }
            case VIDIOC_G_FMT:
                static_cast<v4l2_format*>(arg)->fmt.pix = node.current;
                return 0;
            case VIDIOC_G_PARM:
                // VIDIOC_G_PARM always fails with EINVAL here.
                return fail(EINVAL);
            case VIDIOC_S_FMT: {
                auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
                // Only an offered format and size are accepted. With changesSize the width is
                // halved, so 640 is answered as 320.
                if (!find(node, pix.pixelformat, pix.width, pix.height)) return fail(EINVAL);
                if (node.changesSize) pix.width /= 2;
                // Compressed formats get no bytesperline and a sizeimage of width × height. YUYV
                // at 640 with 32 bytes of padding gets bytesperline 1312 and sizeimage 1312 × 480
                // = 629760.
                const uint32_t bytesPerPixel = pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 0;
                pix.bytesperline = pix.width * bytesPerPixel + (bytesPerPixel ? node.extraBytesPerLine : 0);
                pix.sizeimage = bytesPerPixel ? pix.bytesperline * pix.height : pix.width * pix.height;
                // VIDIOC_REQBUFS sizes its buffers from this, so the format has to be set before
                // buffers are requested.
                m_SetFormat = pix;
                return 0;
            }
            case VIDIOC_S_PARM:
                m_SetInterval = static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe;
                return 0;
            case VIDIOC_REQBUFS: {
                auto* asked = static_cast<v4l2_requestbuffers*>(arg);
                // Replaces all buffers with `count` new ones of sizeimage bytes; a count of 0
                // frees them. The count asked for is granted as is, and the queue starts empty.
                m_Buffers.assign(asked->count, std::vector<uint8_t>(m_SetFormat.sizeimage));
                m_Queued.clear();
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto* buffer = static_cast<v4l2_buffer*>(arg);
                if (buffer->index >= m_Buffers.size()) return fail(EINVAL);
                buffer->length = static_cast<uint32_t>(m_Buffers[buffer->index].size());
                buffer->m.offset = static_cast<uint32_t>(buffer->index * BUFFER_SPACING);
                return 0;
            }
            case VIDIOC_QBUF:
                m_Queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
                return 0;
            case VIDIOC_STREAMON:
            case VIDIOC_STREAMOFF:
                return 0;
            case VIDIOC_DQBUF: {
                // With nothing scripted or no buffer queued, the dequeue fails with EAGAIN, as a
                // non-blocking fd does.
                if (m_Frames.empty() || m_Queued.empty()) return fail(EAGAIN);
                ScriptedFrame frame = std::move(m_Frames.front());
                m_Frames.pop_front();
                // Assigned on every dequeue that takes a frame, so only an ENODEV frame leaves the
                // node unplugged.
                node.unplugged = frame.error == ENODEV;
                if (frame.error) return fail(frame.error);
                auto* buffer = static_cast<v4l2_buffer*>(arg);
                // Buffers come back in the order they were queued.
                buffer->index = m_Queued.front();
                m_Queued.pop_front();
                auto& memory = m_Buffers[buffer->index];
                const size_t used = std::min(memory.size(), frame.bytes.size());
                std::copy_n(frame.bytes.begin(), used, memory.begin());
                buffer->bytesused = static_cast<uint32_t>(used);
                buffer->flags = frame.flags;
                // The sequence counts successful dequeues across every stream of this object.
                buffer->sequence = m_Sequence++;
                return 0;
            }
            default:
                return fail(ENOTTY);
        }
    }

    // Sets errno and returns −1, as the system call does.
    static int fail(int error) {
        errno = error;
        return -1;
    }
    static const ScriptedFormat* find(const ScriptedNode& node, uint32_t fourcc) {
        for (const auto& format : node.formats)
            if (format.fourcc == fourcc) return &format;
        return nullptr;
    }
    static const ScriptedSize* find(const ScriptedNode& node, uint32_t fourcc, uint32_t width,
                                    uint32_t height) {
        const ScriptedFormat* format = find(node, fourcc);
        if (!format) return nullptr;
        for (const auto& size : format->sizes)
            if (size.width == width && size.height == height) return &size;
        return nullptr;
    }

    mutable std::mutex m_Lock;
    std::map<int, std::string> m_FdNode;          // guarded by m_Lock
    // Fds start at 100 and only go up.
    int m_NextFd = 100;                           // guarded by m_Lock
    int m_Open = 0;                               // guarded by m_Lock
    size_t m_Mapped = 0;                          // guarded by m_Lock
    std::deque<ScriptedFrame> m_Frames;           // guarded by m_Lock
    std::vector<std::vector<uint8_t>> m_Buffers;  // guarded by m_Lock
    std::deque<uint32_t> m_Queued;                // guarded by m_Lock
    uint32_t m_Sequence = 0;                      // guarded by m_Lock
    v4l2_pix_format m_SetFormat{};                // guarded by m_Lock
    v4l2_fract m_SetInterval{};                   // guarded by m_Lock
};

}  // namespace v4l2test
