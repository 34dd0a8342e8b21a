// What the stream parser tests share: hand-made transport streams and a run of the parser that
// gathers every track's payload bytes and the times of its PES packets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "MemoryStreamReader.h"
#include "Mpeg2TsParser.h"
#include "PsiSection.h"
#include "TsPacketWriter.h"

namespace demuxtest {

struct PesTimes {
    double pts;
    double dts;
    bool operator==(const PesTimes&) const = default;
};

struct TrackBytes {
    std::vector<uint8_t> payload;  // the track's PES payloads, concatenated
    std::vector<PesTimes> times;   // per PES start
};

struct ParsedStream {
    std::map<uint32_t, TrackBytes> byPid;
    UMC::Status end = UMC::UMC_OK;
};

// Reads every packet through CheckNextData and GetNextData until a status other than 0.
// Reads until a status other than UMC_OK; a live parser's UMC_LIVE_RETRY (a quiet source) is read
// past while `waitMore` says so.
inline ParsedStream ReadAllPackets(UMC::StreamParser& parser, const std::function<bool()>& waitMore = {}) {
    ParsedStream out;
    UMC::SplMediaData data;
    data.Alloc(1024);
    for (;;) {
        uint32_t track = 0;
        UMC::Status status = parser.CheckNextData(&data, &track);
        if (status == UMC::UMC_LIVE_RETRY && waitMore && waitMore()) continue;
        if (status == UMC::UMC_OK) status = parser.GetNextData(&data, &track);
        if (status != UMC::UMC_OK) {
            out.end = status;
            return out;
        }
        const UMC::Mpeg2TrackInfo* info = parser.GetTrackInfo(track);
        TrackBytes& bytes = out.byPid[info->m_PID];
        if (data.m_uiFlags & UMC::StreamPacket::kPesStart) {
            double pts = 0, dts = 0;
            data.GetTime(pts, dts);
            bytes.times.push_back({pts, dts});
        }
        bytes.payload.insert(bytes.payload.end(), data.GetDataPointer(),
                             data.GetDataPointer() + data.GetDataSize());
    }
}

struct ParserRun {
    std::unique_ptr<UMC::MemoryStreamReader> reader;
    std::unique_ptr<UMC::Mpeg2TsParser> parser;
    UMC::Status init = UMC::UMC_ERR_FAILED;
};

// Enough of a live stream for the parser to find the packet boundary before it starts.
constexpr size_t kAlignBytes = 4 * 192;

inline ParserRun OpenParser(std::vector<uint8_t> bytes, size_t packetSize = 188, int32_t live = 0,
                            bool liveReader = false, size_t chunk = 0) {
    ParserRun run;
    run.reader = std::make_unique<UMC::MemoryStreamReader>(std::move(bytes), liveReader, chunk, kAlignBytes);
    run.parser = std::make_unique<UMC::Mpeg2TsParser>();
    UMC::Mpeg2TsParserParams params;
    params.m_pDataReader = run.reader.get();
    params.m_SystemType = packetSize == 188 ? UMC::SYSTEM_MPEG2_TS : UMC::SYSTEM_MPEG2_TS_192;
    params.m_iLive = live;
    run.init = run.parser->Init(&params);
    return run;
}

struct EsEntry {
    uint8_t streamType;
    uint16_t pid;
    std::vector<uint8_t> descriptors;
};

constexpr uint16_t kPmtPid = 0x100;

inline void WritePat(streamgen::TsPacketWriter& w, uint16_t pmtPid = kPmtPid) {
    const std::vector<uint8_t> body = {0x00, 0x01, uint8_t(0xE0 | pmtPid >> 8), uint8_t(pmtPid)};
    w.writeSection(fmt::kPatPid, fmt::kPatTableId, 1, body);
}

inline std::vector<uint8_t> PmtBody(const std::vector<EsEntry>& streams, uint16_t pcrPid) {
    std::vector<uint8_t> body = {uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00};
    for (const EsEntry& es : streams) {
        body.insert(body.end(), {es.streamType, uint8_t(0xE0 | es.pid >> 8), uint8_t(es.pid),
                                 uint8_t(0xF0 | es.descriptors.size() >> 8), uint8_t(es.descriptors.size())});
        body.insert(body.end(), es.descriptors.begin(), es.descriptors.end());
    }
    return body;
}

inline void WritePmt(streamgen::TsPacketWriter& w, const std::vector<EsEntry>& streams,
                     uint16_t pcrPid = 0x1FFF) {
    w.writeSection(kPmtPid, fmt::kPmtTableId, 1, PmtBody(streams, pcrPid));
}

// A PES packet of `stream_id` with a PTS, `stuffing` bytes in its header, and the payload.
inline std::vector<uint8_t> MakePes(uint8_t streamId, uint64_t pts90k, const std::vector<uint8_t>& payload,
                                    uint8_t stuffing = 0) {
    const size_t length = 3 + 5 + stuffing + payload.size();
    std::vector<uint8_t> pes = {0x00,
                                0x00,
                                0x01,
                                streamId,
                                uint8_t(length >> 8),
                                uint8_t(length),
                                0x80,
                                0x80,
                                uint8_t(5 + stuffing),
                                uint8_t(0x21 | (pts90k >> 29 & 0x0E)),
                                uint8_t(pts90k >> 22),
                                uint8_t(0x01 | (pts90k >> 14 & 0xFE)),
                                uint8_t(pts90k >> 7),
                                uint8_t(0x01 | (pts90k << 1 & 0xFE))};
    pes.insert(pes.end(), stuffing, 0xFF);
    pes.insert(pes.end(), payload.begin(), payload.end());
    return pes;
}

// One raw packet: header fields as given, adaptation field of `adaptationLength` (when the control
// has one), the rest 0xAA.
struct RawPacket {
    uint8_t sync = 0x47;
    uint16_t pid = 0x200;
    bool unitStart = false;
    uint8_t scrambling = 0;
    uint8_t adaptationControl = 1;  // 2 bits
    uint8_t adaptationLength = 0;
};

inline std::vector<uint8_t> MakeRawPacket(const RawPacket& p) {
    std::vector<uint8_t> packet(188, 0xAA);
    packet[0] = p.sync;
    packet[1] = uint8_t((p.unitStart ? 0x40 : 0) | p.pid >> 8);
    packet[2] = uint8_t(p.pid);
    packet[3] = uint8_t(p.scrambling << 6 | p.adaptationControl << 4);
    if (p.adaptationControl & 2) {
        packet[4] = p.adaptationLength;
        packet[5] = 0x00;  // no flags
    }
    return packet;
}

inline std::vector<uint8_t> Counting(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

}  // namespace demuxtest
