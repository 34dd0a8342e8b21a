// The V4L2 capture filter (see V4l2SourceFilter.h).
#include "V4l2SourceFilter.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "Log.h"

namespace plat::devices {
namespace {

constexpr const char* kLog = "v4l2";
// The number of buffers asked for. The driver may grant another count, and openStream maps
// whatever count it gets back.
constexpr uint32_t BUFFER_COUNT = 4;
constexpr int POLL_TIMEOUT_MS = 500;  // the wake-up fd ends a wait at once; this only bounds it
constexpr uint32_t YUYV_BYTES_PER_PIXEL = 2;

// Errors that mean the node has gone map to VFW_E_DEVICE_GONE; every other error maps to E_FAIL.
HRESULT resultOfOpen(int error) {
    return (error == ENOENT || error == ENODEV || error == ENXIO) ? VFW_E_DEVICE_GONE : E_FAIL;
}

}  // namespace

V4l2SourceFilter::V4l2SourceFilter(V4l2Api api, V4l2Camera camera, std::function<void()> onLost)
    : LiveSourceFilter(
          [&] {
              std::vector<MediaType> types;
              for (const V4l2Mode& mode : camera.modes) {
                  for (auto& type : v4l2MediaTypes(mode)) types.push_back(std::move(type));
              }
              return types;
          }(),
          std::move(onLost)),
      m_Api(std::move(api)),
      m_Camera(std::move(camera)) {}

// stop() runs in this destructor, while this class's members still exist.
V4l2SourceFilter::~V4l2SourceFilter() { stop(); }

HRESULT V4l2SourceFilter::openStream(const MediaType& type) {
    // The media type is mapped back to one of the camera's modes; a type that is not offered is
    // refused before the node is opened.
    const std::optional<V4l2Mode> mode = v4l2ModeOf(type, m_Camera.modes);
    if (!mode) return VFW_E_CANNOT_CONNECT;
    m_Mode = *mode;
    // The count restarts so that droppedFrames() covers only this run.
    m_Dropped = 0;
    m_Fd = m_Api.open(m_Camera.node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_Fd < 0) {
        const int error = errno;
        log(LogLevel::Warn, kLog, "%s cannot be opened: %s", m_Camera.node.c_str(), std::strerror(error));
        return resultOfOpen(error);
    }
    // errno is saved first because logging and closeStream may change it. closeStream undoes
    // whatever was set up so far: mappings, buffers and the fd.
    auto fail = [&](const char* step) {
        const int error = errno;
        log(LogLevel::Warn, kLog, "%s: %s failed: %s", m_Camera.node.c_str(), step, std::strerror(error));
        closeStream();
        return resultOfOpen(error);
    };

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = m_Mode.pixelFormat;
    format.fmt.pix.width = m_Mode.width;
    format.fmt.pix.height = m_Mode.height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (m_Api.ioctl(m_Fd, VIDIOC_S_FMT, &format) != 0) return fail("VIDIOC_S_FMT");
    // The driver may answer VIDIOC_S_FMT with another format or size. The stream is refused then,
    // because frames of another size would not match the agreed media type. For example, a driver
    // that halves the width answers 320 for 640.
    if (format.fmt.pix.pixelformat != m_Mode.pixelFormat || format.fmt.pix.width != m_Mode.width ||
        format.fmt.pix.height != m_Mode.height) {
        log(LogLevel::Warn, kLog, "%s set %ux%u in place of %ux%u", m_Camera.node.c_str(),
            format.fmt.pix.width, format.fmt.pix.height, m_Mode.width, m_Mode.height);
        closeStream();
        return VFW_E_CANNOT_CONNECT;
    }
    // bytesperline may include line padding, and hand() strides by it.
    m_BytesPerLine = format.fmt.pix.bytesperline;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {m_Mode.intervalNumerator, m_Mode.intervalDenominator};
    // A failed frame-rate request is only logged; the stream goes on at the driver's own rate.
    if (m_Api.ioctl(m_Fd, VIDIOC_S_PARM, &parm) != 0)
        log(LogLevel::Info, kLog, "%s keeps its own frame rate (VIDIOC_S_PARM: %s)", m_Camera.node.c_str(),
            std::strerror(errno));

    v4l2_requestbuffers request{};
    request.count = BUFFER_COUNT;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (m_Api.ioctl(m_Fd, VIDIOC_REQBUFS, &request) != 0) return fail("VIDIOC_REQBUFS");
    // The driver granted no buffers. errno is set to ENOMEM so that fail() logs a cause and
    // returns E_FAIL.
    if (request.count == 0) {
        errno = ENOMEM;
        return fail("VIDIOC_REQBUFS");
    }
    // Buffers are pushed in index order, so m_Buffers[i] is the mapping of driver buffer i, which
    // hand() looks up by the dequeued index. Each buffer is queued as soon as it is mapped.
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (m_Api.ioctl(m_Fd, VIDIOC_QUERYBUF, &buffer) != 0) return fail("VIDIOC_QUERYBUF");
        // The offset reported by VIDIOC_QUERYBUF tells mmap which driver buffer to map.
        void* address = m_Api.mmap(buffer.length, m_Fd, static_cast<off_t>(buffer.m.offset));
        if (address == MAP_FAILED) return fail("mmap");
        m_Buffers.push_back({address, buffer.length});
        if (m_Api.ioctl(m_Fd, VIDIOC_QBUF, &buffer) != 0) return fail("VIDIOC_QBUF");
    }
    int type_ = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_Api.ioctl(m_Fd, VIDIOC_STREAMON, &type_) != 0) return fail("VIDIOC_STREAMON");
    log(LogLevel::Info, kLog, "%s streams %ux%u at %u/%u s", m_Camera.node.c_str(), m_Mode.width,
        m_Mode.height, m_Mode.intervalNumerator, m_Mode.intervalDenominator);
    return S_OK;
}

void V4l2SourceFilter::closeStream() {
    // Nothing is open after a failed open or an earlier close, so the call then does nothing.
    if (m_Fd < 0) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_Api.ioctl(m_Fd, VIDIOC_STREAMOFF, &type);
    for (const Mapping& mapping : m_Buffers) m_Api.munmap(mapping.address, mapping.length);
    m_Buffers.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    // release.count is zero from the value-initialization, and VIDIOC_REQBUFS with count 0 frees
    // the driver's buffers. This runs after the unmapping and before the close.
    m_Api.ioctl(m_Fd, VIDIOC_REQBUFS, &release);
    m_Api.close(m_Fd);
    m_Fd = -1;
}

void V4l2SourceFilter::stream() {
    while (!stopping()) {
        // The wait is on both the camera and the wake-up fd, so a stop ends the wait at once.
        pollfd fds[2] = {{m_Fd, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        const int ready = m_Api.poll(fds, 2, POLL_TIMEOUT_MS);
        // Checked again after the wait, so a wake-up for a stop never leads to reading a frame.
        if (stopping()) return;
        if (ready < 0) {
            if (errno == EINTR) continue;
            log(LogLevel::Warn, kLog, "%s: poll failed: %s", m_Camera.node.c_str(), std::strerror(errno));
            reportLost();
            return;
        }
        // A timeout, or a wake-up with no camera event, goes back to the stopping check. POLLERR,
        // POLLHUP and POLLNVAL still lead to takeFrame, so the dequeue reports the error.
        if (ready == 0 || (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
        if (!takeFrame()) {
            reportLost();
            return;
        }
    }
}

bool V4l2SourceFilter::takeFrame() {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (m_Api.ioctl(m_Fd, VIDIOC_DQBUF, &buffer) != 0) {
        const int error = errno;
        // EAGAIN (no frame ready yet) and EINTR are not failures; any other error, such as ENODEV,
        // ends the stream.
        if (error == EAGAIN || error == EINTR) return true;
        log(LogLevel::Warn, kLog, "%s stopped streaming: VIDIOC_DQBUF: %s", m_Camera.node.c_str(),
            std::strerror(error));
        return false;
    }
    // A dequeued buffer is handed on only if its index is one that was mapped. The buffer is
    // queued again whether its frame was delivered or dropped, so the driver keeps every buffer in
    // use.
    if (buffer.index < m_Buffers.size()) hand(buffer);
    if (m_Api.ioctl(m_Fd, VIDIOC_QBUF, &buffer) != 0) {
        log(LogLevel::Warn, kLog, "%s stopped streaming: VIDIOC_QBUF: %s", m_Camera.node.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

void V4l2SourceFilter::hand(const v4l2_buffer& buffer) {
    const Mapping& mapping = m_Buffers[buffer.index];
    // bytesused is clamped to the mapping, so reads never go past the mapped memory.
    const size_t used = std::min<size_t>(buffer.bytesused, mapping.length);
    const auto* bytes = static_cast<const uint8_t*>(mapping.address);
    const char* damage = nullptr;
    // A packed line is width × 2 bytes. The stride is the larger of that and bytesperline: at 640
    // wide the line is 1280 bytes, and with 32 bytes of padding the stride is 1312.
    const size_t line = size_t(m_Mode.width) * YUYV_BYTES_PER_PIXEL;
    const size_t stride = std::max<size_t>(m_BytesPerLine, line);
    if (buffer.flags & V4L2_BUF_FLAG_ERROR) {
        damage = "marked damaged by the driver";
    } else if (used == 0) {
        damage = "empty";
    } else if (m_Mode.pixelFormat == V4L2_PIX_FMT_YUYV && used < stride * (m_Mode.height - 1) + line) {
        damage = "shorter than its picture";
    }
    if (damage) {
        const uint64_t dropped = ++m_Dropped;
        log(LogLevel::Info, kLog, "%s: frame %u dropped, %s (%llu so far)", m_Camera.node.c_str(),
            buffer.sequence, damage, static_cast<unsigned long long>(dropped));
        return;
    }
    // Motion-JPEG goes downstream as is, with the driver's byte count.
    if (m_Mode.pixelFormat != V4L2_PIX_FMT_YUYV) {
        deliver(bytes, used);
        return;
    }
    if (stride == line) {
        // Without padding the frame is delivered as line × height bytes, and any bytes the driver
        // reports beyond that are left out.
        deliver(bytes, line * m_Mode.height);
        return;
    }
    // The sink expects packed lines, as the YUY2 media type describes them.
    m_Packed.resize(line * m_Mode.height);
    for (uint32_t row = 0; row < m_Mode.height; ++row)
        std::memcpy(m_Packed.data() + row * line, bytes + row * stride, line);
    deliver(m_Packed.data(), m_Packed.size());
}

}  // namespace plat::devices
