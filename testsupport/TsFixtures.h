// Transport-stream test fixtures on the format layer alone: hand-made packets, PSI sections with
// their CRC, PES packets spread over packets and minimal MPEG-2 video elementary streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "PsiSection.h"
#include "TsPacket.h"

namespace fmt::test {

using Bytes = std::vector<uint8_t>;

// The packet views the bytes: they must outlive it.
inline TsPacket Packet(const Bytes& bytes) {
    TsPacket packet;
    ParseTsPacket(bytes, packet);
    return packet;
}
TsPacket Packet(Bytes&&) = delete;

// The 188-byte packets of a stream, one vector each.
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

// A packet's four header bytes; the rest is 0xFF.
inline Bytes PacketHead(uint16_t pid, bool unitStart, uint8_t adaptationControl, uint8_t continuity) {
    Bytes p(kTsPacketSize, 0xFF);
    p[0] = kTsSyncByte;
    p[1] = uint8_t((unitStart ? 0x40 : 0x00) | (pid >> 8 & 0x1F));
    p[2] = uint8_t(pid);
    p[3] = uint8_t(adaptationControl | (continuity & 0x0F));
    return p;
}

inline uint32_t SectionCrc(std::span<const uint8_t> bytes) { return fmt::PsiCrc32(bytes); }

// One long-form section (version 0, current, section 0 of 0) with its CRC, in one packet after
// pointer_field 0. body: what follows last_section_number.
inline Bytes SectionPacket(uint16_t pid, uint8_t tableId, uint16_t extension, const Bytes& body) {
    const size_t sectionLength = 5 + body.size() + 4;  // table_id_extension .. CRC_32
    Bytes s = {tableId,
               uint8_t(0xB0 | (sectionLength >> 8 & 0x0F)),
               uint8_t(sectionLength),
               uint8_t(extension >> 8),
               uint8_t(extension),
               0xC1,
               0x00,
               0x00};
    s.insert(s.end(), body.begin(), body.end());
    const uint32_t crc = SectionCrc(s);
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    Bytes p = PacketHead(pid, true, TS_AFC_PAYLOAD_ONLY, 0);
    p[kTsHeaderSize] = 0x00;  // pointer_field
    std::copy_n(s.begin(), std::min(s.size(), kTsPacketSize - kTsHeaderSize - 1),
                p.begin() + kTsHeaderSize + 1);
    return p;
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

// PES over as many packets as needed, continuity counters from 0; the last packet is filled up
// with adaptation-field stuffing.
inline Bytes PesPackets(uint16_t pid, std::span<const uint8_t> pes) {
    constexpr size_t kPayloadBytes = kTsPacketSize - kTsHeaderSize;
    Bytes out;
    uint8_t continuity = 0;
    bool first = true;
    while (first || !pes.empty()) {
        const size_t take = std::min(pes.size(), kPayloadBytes);
        const size_t adaptation = kPayloadBytes - take;
        Bytes p = PacketHead(pid, first, adaptation ? TS_AFC_ADAPTATION_PAYLOAD : TS_AFC_PAYLOAD_ONLY,
                             continuity++);
        if (adaptation) p[4] = uint8_t(adaptation - 1);  // adaptation_field_length
        if (adaptation >= 2) p[5] = 0x00;                // no flags; stuffing follows
        std::copy_n(pes.begin(), take, p.begin() + kTsHeaderSize + adaptation);
        out.insert(out.end(), p.begin(), p.end());
        pes = pes.subspan(take);
        first = false;
    }
    return out;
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

}  // namespace fmt::test
