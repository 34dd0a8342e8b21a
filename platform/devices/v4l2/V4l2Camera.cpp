// Probing a V4L2 capture node (see V4l2Camera.h).
#include "V4l2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

#include "FormatBlock.h"
#include "Utf16.h"

namespace plat::devices {
namespace {

// Links a V4L2 pixel format to its media subtype and bit count.
struct PixelFormatRow {
    uint32_t pixelFormat;
    const GUID* subtype;
    uint16_t bitCount;
};
// Only these two formats are ever offered; modes() skips any other format a driver lists.
constexpr PixelFormatRow PIXEL_FORMATS[] = {
    {V4L2_PIX_FMT_YUYV, &MEDIASUBTYPE_YUY2, 16},
    {V4L2_PIX_FMT_MJPEG, &MEDIASUBTYPE_MJPG, 24},
};

const PixelFormatRow* pixelFormatRow(uint32_t pixelFormat) {
    for (const auto& row : PIXEL_FORMATS)
        if (row.pixelFormat == pixelFormat) return &row;
    return nullptr;
}

const PixelFormatRow* subtypeRow(const GUID& subtype) {
    for (const auto& row : PIXEL_FORMATS)
        if (*row.subtype == subtype) return &row;
    return nullptr;
}

// Sizes and rates offered for a camera that gives ranges (stepwise or continuous) in place of a
// list: the common ones inside its range.
struct Size {
    uint32_t width, height;
};
// Candidates are checked against a driver's size range, largest first.
constexpr Size RANGE_SIZES[] = {{1920, 1080}, {1280, 720}, {800, 600}, {640, 480}, {352, 288}, {320, 240}};
// Frame intervals in seconds, from 1/60 down to 1/15.
constexpr v4l2_fract RANGE_INTERVALS[] = {{1, 60}, {1, 50}, {1, 30}, {1, 25}, {1, 15}};
constexpr v4l2_fract FALLBACK_INTERVAL = {1, 30};  // for a driver that lists no intervals

constexpr char16_t INTERFACE_CLASS_SUFFIX[] = u"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";

// A step of 0 accepts any value in range. With min 160 and step 16, 640 passes because 480%16 is
// 0, and 650 fails. The value >= min test comes first, so the subtraction cannot wrap.
bool inStep(uint32_t value, uint32_t min, uint32_t max, uint32_t step) {
    return value >= min && value <= max && (step == 0 || (value - min) % step == 0);
}

// a/b <= c/d for positive fractions.
bool atMost(const v4l2_fract& a, const v4l2_fract& b) {
    // Cross-multiplied in 64 bits so no product overflows; for example, 1/60 <= 1/30 because 1*30
    // <= 1*60.
    return uint64_t(a.numerator) * b.denominator <= uint64_t(b.numerator) * a.denominator;
}

// Holds the table by reference and does not own the descriptor; probeV4l2Camera opens and closes
// it around the reader's lifetime.
class NodeReader {
public:
    NodeReader(const V4l2Api& api, int fd) : m_Api(api), m_Fd(fd) {}

    bool query(unsigned long request, void* arg) const { return m_Api.ioctl(m_Fd, request, arg) == 0; }

    // Discrete entries are read until the ioctl fails, and zero fractions are dropped. A stepwise
    // or continuous entry ends the listing after adding the candidates inside its range. An empty
    // result becomes the single fallback interval.
    std::vector<v4l2_fract> intervals(uint32_t pixelFormat, uint32_t width, uint32_t height) const {
        std::vector<v4l2_fract> out;
        for (uint32_t index = 0;; ++index) {
            v4l2_frmivalenum e{};
            e.index = index;
            e.pixel_format = pixelFormat;
            e.width = width;
            e.height = height;
            if (!query(VIDIOC_ENUM_FRAMEINTERVALS, &e)) break;
            if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                if (e.discrete.numerator != 0 && e.discrete.denominator != 0) out.push_back(e.discrete);
                continue;
            }
            for (const v4l2_fract& candidate : RANGE_INTERVALS) {
                // For min 1/30 and max 1/5, this keeps 1/30, 1/25 and 1/15, while 1/60 and 1/50
                // fall below min.
                if (atMost(e.stepwise.min, candidate) && atMost(candidate, e.stepwise.max))
                    out.push_back(candidate);
            }
            break;
        }
        if (out.empty()) out.push_back(FALLBACK_INTERVAL);
        return out;
    }

    // Unlike intervals there is no fallback, so a format with no usable size contributes no modes.
    std::vector<Size> sizes(uint32_t pixelFormat) const {
        std::vector<Size> out;
        for (uint32_t index = 0;; ++index) {
            v4l2_frmsizeenum e{};
            e.index = index;
            e.pixel_format = pixelFormat;
            if (!query(VIDIOC_ENUM_FRAMESIZES, &e)) break;
            if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                if (e.discrete.width != 0 && e.discrete.height != 0)
                    out.push_back({e.discrete.width, e.discrete.height});
                continue;
            }
            const auto& s = e.stepwise;
            // A continuous range is treated as step 1.
            const uint32_t widthStep = e.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_width;
            const uint32_t heightStep = e.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : s.step_height;
            for (const Size& candidate : RANGE_SIZES) {
                if (inStep(candidate.width, s.min_width, s.max_width, widthStep) &&
                    inStep(candidate.height, s.min_height, s.max_height, heightStep))
                    out.push_back(candidate);
            }
            break;
        }
        return out;
    }

    // Every pairing of a known format, each of its sizes and each of that size's intervals becomes
    // one mode.
    std::vector<V4l2Mode> modes() const {
        std::vector<V4l2Mode> out;
        for (uint32_t index = 0;; ++index) {
            v4l2_fmtdesc desc{};
            desc.index = index;
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (!query(VIDIOC_ENUM_FMT, &desc)) break;
            if (!pixelFormatRow(desc.pixelformat)) continue;
            for (const Size& size : sizes(desc.pixelformat)) {
                for (const v4l2_fract& interval : intervals(desc.pixelformat, size.width, size.height))
                    out.push_back({desc.pixelformat, size.width, size.height, interval.numerator,
                                   interval.denominator});
            }
        }
        return out;
    }

    // The mode the camera is set to now, as far as the driver tells.
    V4l2Mode current() const {
        V4l2Mode mode{};
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (query(VIDIOC_G_FMT, &format)) {
            mode.pixelFormat = format.fmt.pix.pixelformat;
            mode.width = format.fmt.pix.width;
            mode.height = format.fmt.pix.height;
        }
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // These stay zero when G_PARM fails, and then no mode can rank 0 in putCurrentFirst.
        mode.intervalNumerator = 0;
        mode.intervalDenominator = 0;
        if (query(VIDIOC_G_PARM, &parm)) {
            mode.intervalNumerator = parm.parm.capture.timeperframe.numerator;
            mode.intervalDenominator = parm.parm.capture.timeperframe.denominator;
        }
        return mode;
    }

private:
    const V4l2Api& m_Api;
    const int m_Fd;
};

// The driver may fill the field with no terminator, so strnlen bounds the length by its capacity.
std::string fixedString(const uint8_t* text, size_t capacity) {
    const auto* begin = reinterpret_cast<const char*>(text);
    return std::string(begin, strnlen(begin, capacity));
}

// The modes with the camera's current one first, then those of its format and size, then the rest.
void putCurrentFirst(std::vector<V4l2Mode>& modes, const V4l2Mode& current) {
    // Rank 0 is the same format and size with an equal interval, compared by cross-multiplying so
    // 1/30 equals 2/60, and it needs a nonzero current denominator. Rank 1 is the same format and
    // size only. Rank 2 is everything else.
    auto rank = [&](const V4l2Mode& m) {
        const bool sameSize =
            m.pixelFormat == current.pixelFormat && m.width == current.width && m.height == current.height;
        if (!sameSize) return 2;
        return uint64_t(m.intervalNumerator) * current.intervalDenominator ==
                           uint64_t(current.intervalNumerator) * m.intervalDenominator &&
                       current.intervalDenominator != 0
                   ? 0
                   : 1;
    };
    // A stable sort keeps the driver's order within each rank.
    std::stable_sort(modes.begin(), modes.end(),
                     [&](const V4l2Mode& a, const V4l2Mode& b) { return rank(a) < rank(b); });
}

}  // namespace

V4l2ProbeOutcome probeV4l2Camera(const V4l2Api& api, const std::string& node, V4l2Camera* camera,
                                 int* error) {
    // errno is read right after the failed open, before any other call can change it.
    const int fd = api.open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return V4l2ProbeOutcome::CannotOpen;
    }
    const NodeReader reader(api, fd);
    V4l2ProbeOutcome outcome = V4l2ProbeOutcome::NotCapture;
    v4l2_capability caps{};
    if (reader.query(VIDIOC_QUERYCAP, &caps)) {
        // When DEVICE_CAPS is set, device_caps describes this node alone, not every node of the
        // device.
        const uint32_t offered =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if ((offered & V4L2_CAP_VIDEO_CAPTURE) && (offered & V4L2_CAP_STREAMING)) {
            camera->node = node;
            camera->card = fixedString(caps.card, sizeof caps.card);
            camera->busInfo = fixedString(caps.bus_info, sizeof caps.bus_info);
            camera->modes = reader.modes();
            putCurrentFirst(camera->modes, reader.current());
            // A capture node whose formats give no mode reports NoUsableFormat even though its
            // fields are filled. A failed QUERYCAP or a missing capability leaves NotCapture.
            outcome = camera->modes.empty() ? V4l2ProbeOutcome::NoUsableFormat : V4l2ProbeOutcome::Camera;
        }
    }
    // Reached on every path once open has succeeded.
    api.close(fd);
    return outcome;
}

std::u16string v4l2DevicePath(const V4l2Camera& camera) {
    // Bus info starting "usb-" selects the "usb" prefix, and anything else gives "v4l".
    const bool usb = camera.busInfo.rfind("usb-", 0) == 0;
    const size_t slash = camera.node.rfind('/');
    std::string instance = camera.busInfo;
    // The separators of a device path may not appear inside its parts.
    for (char& c : instance) {
        if (c == '#' || c == '\\' || c == '/' || c == ':' || c == ' ') c = '_';
    }
    const std::string path = std::string("\\\\?\\") + (usb ? "usb" : "v4l") + "#v4l2&" +
                             camera.node.substr(slash == std::string::npos ? 0 : slash + 1) + "#" + instance;
    return plat::fromUtf8(path) + INTERFACE_CLASS_SUFFIX;
}

int64_t v4l2AvgTimePerFrame(const V4l2Mode& mode) {
    // The result is in 100 ns units, so an interval of 1/30 gives 333333; a zero denominator gives
    // 0.
    if (mode.intervalDenominator == 0) return 0;
    return std::llround(10'000'000.0 * mode.intervalNumerator / mode.intervalDenominator);
}

std::vector<MediaType> v4l2MediaTypes(const V4l2Mode& mode) {
    const PixelFormatRow* row = pixelFormatRow(mode.pixelFormat);
    if (!row) return {};
    VideoInfo info{static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height),
                   v4l2AvgTimePerFrame(mode), row->subtype->Data1, row->bitCount};
    // Aspect is reduced by the gcd, so 1920×1080 becomes 16:9; gcd is 0 only when both sides are
    // 0.
    const uint32_t common = std::gcd(mode.width, mode.height);
    info.aspectX = common ? mode.width / common : 0;
    info.aspectY = common ? mode.height / common : 0;
    // Each mode is offered twice, first with a VideoInfo block and then with a VideoInfo2 block.
    return {{MEDIATYPE_Video, *row->subtype, FORMAT_VideoInfo, makeVideoInfoHeader(info)},
            {MEDIATYPE_Video, *row->subtype, FORMAT_VideoInfo2, makeVideoInfoHeader2(info)}};
}

// This is the inverse of v4l2MediaTypes. It returns the first probed mode whose pixel format, size
// and 100 ns frame time all match. A type that is not video, has an unknown subtype or format
// type, or has an unreadable block gives nullopt.
std::optional<V4l2Mode> v4l2ModeOf(const MediaType& type, const std::vector<V4l2Mode>& modes) {
    const PixelFormatRow* row = subtypeRow(type.subtype);
    if (type.majortype != MEDIATYPE_Video || !row) return std::nullopt;
    std::optional<VideoInfo> info;
    if (type.formattype == FORMAT_VideoInfo) info = readVideoInfoHeader(type.format);
    if (type.formattype == FORMAT_VideoInfo2) info = readVideoInfoHeader2(type.format);
    if (!info) return std::nullopt;
    for (const V4l2Mode& mode : modes) {
        if (mode.pixelFormat == row->pixelFormat && int64_t(mode.width) == info->width &&
            int64_t(mode.height) == info->height && v4l2AvgTimePerFrame(mode) == info->avgTimePerFrame)
            return mode;
    }
    return std::nullopt;
}

}  // namespace plat::devices
