// Fixtures of the transport-stream analysis tests: a capture ring holding bytes at any position,
// a recording window behind a notifier, hand-made packets (through streamgen's packetiser) and
// minimal MPEG-2 video elementary streams.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "CaptureNotifier.h"
#include "RecordingWindow.h"
#include "RingView.h"
#include "SharedTypes.h"
#include "StreamFormatState.h"
#include "TsDetectionState.h"
#include "TsFormatDetection.h"
#include "TsPacket.h"
#include "TsPacketWriter.h"
#include "TsStreamGenerator.h"

namespace capture::test {

using Bytes = std::vector<uint8_t>;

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
    plat::RecordingWindow window;
    CaptureNotifier notifier;
    Notifications() { notifier.setWindow(window.handle(), WM_CAPTURE_STATUS); }
    std::vector<std::pair<int32_t, int32_t>> all() const { return window.statuses(WM_CAPTURE_STATUS); }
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
    void clear() { window.clear(); }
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
        return DetectTsFormat(ring.view(), at, end, ts, format, posts.notifier, scratch);
    }
};

// The packet views the bytes: they must outlive it.
inline TsPacket Packet(const Bytes& bytes) { return ParseTsPacket(bytes); }
TsPacket Packet(Bytes&&) = delete;

// The packets a streamgen writer produced, one vector each.
inline std::vector<Bytes> Split(const Bytes& stream) {
    std::vector<Bytes> packets;
    for (size_t i = 0; i + kTsPacketSize <= stream.size(); i += kTsPacketSize)
        packets.emplace_back(stream.begin() + i, stream.begin() + i + kTsPacketSize);
    return packets;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes SectionPacket(uint16_t pid, uint8_t tableId, uint16_t extension, const Bytes& body) {
    streamgen::TsPacketWriter w(kTsPacketSize);
    w.writeSection(pid, tableId, extension, body);
    return w.output();
}

struct PatEntry {
    uint16_t program;
    uint16_t pid;
};
inline Bytes PatPacket(std::initializer_list<PatEntry> entries) {
    Bytes body;
    for (const auto& e : entries)
        body.insert(body.end(), {uint8_t(e.program >> 8), uint8_t(e.program), uint8_t(0xE0 | e.pid >> 8),
                                 uint8_t(e.pid)});
    return SectionPacket(kPatPid, 0x00, 1, body);
}

struct PmtStreamEntry {
    uint8_t type;
    uint16_t pid;
};
// programInfo: the program descriptors as coded.
inline Bytes PmtPacket(uint16_t pmtPid, uint16_t pcrPid, const Bytes& programInfo,
                       std::initializer_list<PmtStreamEntry> streams, uint16_t programNumber = 1) {
    Bytes body = {uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), uint8_t(0xF0 | programInfo.size() >> 8),
                  uint8_t(programInfo.size())};
    body.insert(body.end(), programInfo.begin(), programInfo.end());
    for (const auto& s : streams)
        body.insert(body.end(), {s.type, uint8_t(0xE0 | s.pid >> 8), uint8_t(s.pid), 0xF0, 0x00});
    return SectionPacket(pmtPid, 0x02, programNumber, body);
}

inline Bytes Registration(const char (&id)[5]) {
    return {0x05, 0x04, uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
}

// PES over as many packets as needed.
inline Bytes PesPackets(uint16_t pid, const Bytes& pes) {
    streamgen::TsPacketWriter w(kTsPacketSize);
    w.writePes(pid, pes);
    return w.output();
}

// Minimal MPEG-2 video up to and including the first slice's start: zero stuffing, sequence header,
// sequence extension, picture header, picture coding extension, slice.
struct VideoHeaders {
    uint16_t width = 1440;
    uint16_t height = 1080;
    uint8_t aspect = 3;
    uint8_t frameRate = 4;
    uint32_t bitRateValue = 62500;  // 25 Mbit/s
    uint8_t profile = 4;
    uint8_t level = 6;
    bool progressive = false;
    bool repeatFirstField = false;
    size_t leadingZeros = 0;  // zero bytes before the sequence header
    size_t sliceGap = 0;      // zero bytes between the picture coding extension and the slice
    bool sequenceHeader = true;
};
inline Bytes VideoEs(const VideoHeaders& v) {
    Bytes es(v.leadingZeros, 0x00);
    auto add = [&](std::initializer_list<uint8_t> b) { es.insert(es.end(), b); };
    if (v.sequenceHeader) {
        add({0x00, 0x00, 0x01, 0xB3, uint8_t(v.width >> 4), uint8_t((v.width & 0x0F) << 4 | v.height >> 8),
             uint8_t(v.height), uint8_t(v.aspect << 4 | v.frameRate), uint8_t(v.bitRateValue >> 10),
             uint8_t(v.bitRateValue >> 2), uint8_t((v.bitRateValue & 3) << 6 | 0x20), 0x00});
        add({0x00, 0x00, 0x01, 0xB5, uint8_t(0x10 | v.profile), uint8_t(v.level << 4 | 0x02), 0x00, 0x01,
             0x00, 0x00});
    }
    add({0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8});
    add({0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, uint8_t(v.repeatFirstField ? 0x02 : 0x00),
         uint8_t(v.progressive ? 0x80 : 0x00)});
    es.insert(es.end(), v.sliceGap, 0x00);
    add({0x00, 0x00, 0x01, 0x01, 0x12, 0x34});
    return es;
}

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
