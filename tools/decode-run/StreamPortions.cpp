// Portions of a pushed stream (see StreamPortions.h): units per kind, then slots of stream time.
#include "StreamPortions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "DvProfile.h"
#include "JpegSegment.h"
#include "PackHeader.h"
#include "PesStreamId.h"
#include "SharedTypes.h"
#include "TsPacket.h"

namespace decoderun {
namespace {

// HDV's transport rate, for a transport stream without two program clock references.
constexpr double kNominalTsBytesPerSecond = 25'000'000 / 8.0;
// Rates outside these bounds come from clock references that do not belong together.
constexpr double kMinTsBytesPerSecond = 10'000;
constexpr double kMaxTsBytesPerSecond = 200'000'000;
constexpr uint8_t kJpegMarker = fmt::kJpegMarkerPrefix;
constexpr uint8_t kJpegSoi = fmt::kJpegSOI;

// The units of a stream: how many, where each starts, and how long each lasts.
struct Units {
    size_t count = 0;
    std::function<size_t(size_t)> start;  // start(count) is the end of the stream
    double seconds = 0;
};

Units fixedUnits(size_t streamBytes, size_t unitBytes, double seconds) {
    unitBytes = std::max<size_t>(unitBytes, 1);
    return {(streamBytes + unitBytes - 1) / unitBytes,
            [=](size_t i) { return std::min(i * unitBytes, streamBytes); }, seconds};
}

Units dvUnits(std::span<const uint8_t> stream, PortionPlan& plan) {
    const fmt::DvProfile* profile = fmt::DvProfileOfHeaderBlock(stream);
    if (profile) {
        plan.pictureWidth = static_cast<int>(profile->pictureWidth);
        plan.pictureHeight = static_cast<int>(profile->pictureHeight);
    } else {
        profile = &fmt::DvProfileFor(fmt::DvSystem::System525_60);
    }
    return fixedUnits(stream.size(), profile->frameBytes, profile->frameNs / 1e9);
}

// The program clock reference of the packet at `at`, when it carries one (on `pid`, if given).
std::optional<uint64_t> pcrAt(std::span<const uint8_t> stream, size_t at, size_t prefix, int32_t* pid) {
    fmt::TsPacket packet;
    if (fmt::ParseTsPacket(stream.subspan(at + prefix, fmt::kTsPacketSize), packet) != fmt::ParseStatus::Ok ||
        !packet.pcr || (*pid >= 0 && packet.pid != *pid))
        return std::nullopt;
    *pid = packet.pid;
    return packet.pcr;
}

// The mean rate between the first and the last program clock reference of the first PID that
// carries one. Only the packets up to the first and from the last are read, so a long stream is not
// read whole.
double tsBytesPerSecond(std::span<const uint8_t> stream, size_t stride) {
    const size_t prefix = stride - fmt::kTsPacketSize;
    const size_t packets = stream.size() / stride;
    int32_t pid = -1;
    size_t first = 0;
    std::optional<uint64_t> firstPcr;
    for (; first < packets && !firstPcr; ++first) firstPcr = pcrAt(stream, first * stride, prefix, &pid);
    std::optional<uint64_t> lastPcr;
    size_t last = packets;
    while (firstPcr && last > first && !lastPcr) lastPcr = pcrAt(stream, --last * stride, prefix, &pid);
    if (!lastPcr) return kNominalTsBytesPerSecond;
    const uint64_t ticks = (*lastPcr + fmt::kPcrModulus - *firstPcr) % fmt::kPcrModulus;
    if (ticks == 0) return kNominalTsBytesPerSecond;
    // `first` counts one past the packet that carried the first reference.
    const double bytes = static_cast<double>((last - (first - 1)) * stride);
    const double rate = bytes * fmt::kPcrClockHz / static_cast<double>(ticks);
    return rate >= kMinTsBytesPerSecond && rate <= kMaxTsBytesPerSecond ? rate : kNominalTsBytesPerSecond;
}

// The system clock reference of the first pack header at or after `from` (backwards: at or before),
// and where that pack starts; only `within` bytes are searched.
std::optional<std::pair<size_t, uint64_t>> packScr(std::span<const uint8_t> stream, size_t from,
                                                   bool backwards, size_t within) {
    for (size_t n = 0; n < within && from < stream.size(); ++n) {
        uint64_t scr = 0;
        if (stream[from] == 0 && fmt::ReadPackScr(stream.subspan(from), scr) == fmt::ParseStatus::Ok)
            return std::pair{from, scr};
        if (backwards && from == 0) break;
        from = backwards ? from - 1 : from + 1;
    }
    return std::nullopt;
}

// A program stream (pushed as the transport-stream kind, as the demultiplexer takes both): the
// mean rate between the system clock references of its first and last packs.
constexpr size_t kPackSearchBytes = 1 << 20;
constexpr size_t kPsUnitBytes = 2048;

std::optional<double> psBytesPerSecond(std::span<const uint8_t> stream) {
    const auto first = packScr(stream, 0, false, kPackSearchBytes);
    if (!first || stream.size() < fmt::kPackScrEnd) return std::nullopt;
    const auto last = packScr(stream, stream.size() - fmt::kPackScrEnd, true, kPackSearchBytes);
    if (!last || last->first <= first->first || last->second <= first->second) return std::nullopt;
    const double rate = static_cast<double>(last->first - first->first) * fmt::kScrClockHz /
                        static_cast<double>(last->second - first->second);
    return rate >= kMinTsBytesPerSecond && rate <= kMaxTsBytesPerSecond ? std::optional(rate) : std::nullopt;
}

// 192 for a camcorder's packets with their 4-byte prefix, else 188.
size_t tsStride(std::span<const uint8_t> stream) {
    const bool strided = !fmt::HasTsSyncAt(stream, 0, fmt::kTsPacketSize) &&
                         fmt::HasTsSyncAt(stream, fmt::kTsStridePrefixSize, fmt::kTsStridePacketSize);
    return strided ? fmt::kTsStridePacketSize : fmt::kTsPacketSize;
}

Units tsUnits(std::span<const uint8_t> stream) {
    if (const std::optional<double> rate = psBytesPerSecond(stream))
        return fixedUnits(stream.size(), kPsUnitBytes, kPsUnitBytes / *rate);
    const size_t stride = tsStride(stream);
    return fixedUnits(stream.size(), stride, static_cast<double>(stride) / tsBytesPerSecond(stream, stride));
}

// Pictures begin at each start of image (FF D8 FF); bytes before the first belong to it.
Units mjpegUnits(std::span<const uint8_t> stream, double rate) {
    auto starts = std::make_shared<std::vector<size_t>>();
    for (size_t at = 0; at + 2 < stream.size(); ++at)
        if (stream[at] == kJpegMarker && stream[at + 1] == kJpegSoi && stream[at + 2] == kJpegMarker)
            starts->push_back(at);
    if (starts->empty()) starts->push_back(0);
    starts->front() = 0;
    starts->push_back(stream.size());
    const size_t count = stream.empty() ? 0 : starts->size() - 1;
    return {count, [starts](size_t i) { return (*starts)[i]; }, 1.0 / rate};
}

Units unitsOf(int kind, std::span<const uint8_t> stream, const StreamShape& shape, PortionPlan& plan) {
    switch (kind) {
        case DECODER_STREAM_DV:
            return dvUnits(stream, plan);
        case DECODER_STREAM_MPEG2TS:
            return tsUnits(stream);
        case DECODER_STREAM_YUV422:
            return fixedUnits(stream.size(), static_cast<size_t>(shape.width) * shape.height * 2,
                              1.0 / shape.rate);
        case DECODER_STREAM_MJPEG:
            return mjpegUnits(stream, shape.rate);
        default:
            return fixedUnits(stream.size(), stream.size(), 1.0);
    }
}

// The packets of a transport stream at which a video PES packet starts, as unit numbers.
std::vector<size_t> videoPesPackets(std::span<const uint8_t> stream, size_t stride) {
    const size_t prefix = stride - fmt::kTsPacketSize;
    std::vector<size_t> starts;
    for (size_t unit = 0; (unit + 1) * stride <= stream.size(); ++unit) {
        fmt::TsPacket packet;
        if (fmt::ParseTsPacket(stream.subspan(unit * stride + prefix, fmt::kTsPacketSize), packet) !=
                fmt::ParseStatus::Ok ||
            !packet.payloadUnitStart || packet.payload.size() < 4)
            continue;
        const auto p = packet.payload;
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && fmt::IsMpegVideoStreamId(p[3])) starts.push_back(unit);
    }
    return starts;
}

}  // namespace

std::vector<double> pictureStarts(int kind, std::span<const uint8_t> stream, const StreamShape& shape) {
    PortionPlan unused;
    const Units units = unitsOf(kind, stream, shape, unused);
    std::vector<double> starts;
    if (kind != DECODER_STREAM_MPEG2TS) {
        for (size_t i = 0; i < units.count; ++i) starts.push_back(static_cast<double>(i) * units.seconds);
        return starts;
    }
    if (psBytesPerSecond(stream)) return starts;
    for (const size_t unit : videoPesPackets(stream, tsStride(stream)))
        starts.push_back(static_cast<double>(unit) * units.seconds);
    return starts;
}

PortionPlan planPortions(int kind, std::span<const uint8_t> stream, size_t pcmBytes,
                         const StreamShape& shape) {
    PortionPlan plan;
    if (kind == DECODER_STREAM_YUV422 || kind == DECODER_STREAM_MJPEG) {
        plan.pictureWidth = shape.width;
        plan.pictureHeight = shape.height;
    }
    const Units units = unitsOf(kind, stream, shape, plan);
    plan.seconds = static_cast<double>(units.count) * units.seconds;
    // The first unit that starts in slot k (at or after k x 200 ms); the tolerance keeps a unit that
    // starts exactly on a slot boundary in that slot despite rounding.
    auto firstUnitOf = [&](size_t slot) {
        const double first = std::ceil(static_cast<double>(slot) * kPortionSeconds / units.seconds - 1e-9);
        return std::min(units.count, static_cast<size_t>(std::max(first, 0.0)));
    };
    constexpr size_t kPcmSlotBytes = static_cast<size_t>(kPcmBytesPerSecond * kPortionSeconds);
    size_t pcmDone = 0;
    for (size_t slot = 0; firstUnitOf(slot) < units.count; ++slot) {
        const size_t first = firstUnitOf(slot), end = firstUnitOf(slot + 1);
        if (first == end) continue;  // a slot in which no unit starts: nothing came in
        Portion p;
        p.slot = slot;
        p.offset = units.start(first);
        p.length = units.start(end) - p.offset;
        p.pcmOffset = pcmDone;
        pcmDone = std::max(pcmDone, std::min(pcmBytes, (slot + 1) * kPcmSlotBytes));
        p.pcmLength = pcmDone - p.pcmOffset;
        plan.portions.push_back(p);
    }
    return plan;
}

}  // namespace decoderun
