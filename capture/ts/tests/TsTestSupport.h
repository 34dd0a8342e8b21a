// Fixtures of the transport-stream analysis tests: a capture ring holding bytes at any position,
// the findings the analysis notes, and the packet builders of TsFixtures.h.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "FormatFindings.h"
#include "RingView.h"
#include "SharedTypes.h"
#include "StreamFormatState.h"
#include "TsDetectionState.h"
#include "TsFixtures.h"
#include "TsFormatDetection.h"
#include "TsPacket.h"
#include "TsPacketWriter.h"
#include "TsStreamGenerator.h"

namespace capture::test {

using namespace fmt;
using namespace fmt::test;

// The PIDs of the generated camcorder streams: the video and two of the sound tracks.
constexpr uint16_t kVideo = 0x810;
constexpr uint16_t kA1 = 0x815;
constexpr uint16_t kA2 = 0x812;

struct TestRing {
    Bytes bytes;
    explicit TestRing(uint32_t packets) : bytes(size_t(packets) * kTsPacketSize, 0) {}
    RingView view() const { return {bytes.data(), static_cast<uint32_t>(bytes.size())}; }
    // Copies data in from pos, wrapping; returns the position after it.
    uint32_t put(uint32_t pos, std::span<const uint8_t> data) {
        for (uint8_t b : data) {
            bytes[pos] = b;
            pos = static_cast<uint32_t>((pos + 1) % bytes.size());
        }
        return pos;
    }
};

struct Notifications {
    FormatFindings found;
    std::vector<std::pair<int32_t, int32_t>> all() const { return found.all(); }
    std::vector<int32_t> codes() const {
        std::vector<int32_t> c;
        for (auto [code, value] : all()) c.push_back(code);
        return c;
    }
    // Value of the last post of this code, or -999 when it was never posted.
    int32_t last(int32_t code) const {
        int32_t v = -999;
        for (auto [c, value] : all())
            if (c == code) v = value;
        return v;
    }
    void clear() { found.clear(); }
};

// The state the engine keeps, and one poll of DetectTsFormat over bytes placed in a ring.
struct Detector {
    TsDetectionState ts;
    StreamFormatState format;
    std::array<uint8_t, kTsPacketSize> scratch{};
    Notifications posts;

    bool poll(std::span<const uint8_t> bytes, uint32_t at = 0) {
        TestRing ring(static_cast<uint32_t>((at + bytes.size()) / kTsPacketSize + 2));
        const uint32_t end = ring.put(at, bytes);
        return DetectTsFormat(ring.view(), at, end, ts, format, posts.found, scratch);
    }
};

// A short synthetic stream: one GOP of three pictures keeps the 1440x1080 encodes quick.
inline streamgen::TsStreamOptions ShortStream(const char* preset, streamgen::TsRegistration registration,
                                              bool nitEntry = true) {
    streamgen::TsStreamOptions o;
    o.preset = preset;
    o.registration = registration;
    o.nitEntry = nitEntry;
    o.gops = 1;
    o.gopLength = 3;
    return o;
}

}  // namespace capture::test
