// What the program stream parser tests share: a builder of hand-made program streams and a run
// of the parser that gathers each track's payload bytes and PES times, retrying a live reader.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "MemoryStreamReader.h"
#include "Mpeg2PsParser.h"
#include "TsParserSupport.h"  // Counting

namespace demuxtest {

// Units of a program stream, appended in order.
class PsBuilder {
public:
    // An MPEG-2 pack header (SCR in 27 MHz ticks) with `stuffing` bytes.
    PsBuilder& pack2(uint64_t scr27m, uint8_t stuffing = 0) {
        const uint64_t base = scr27m / 300, ext = scr27m % 300;
        put({0, 0, 1, 0xBA, uint8_t(0x44 | (base >> 27 & 0x38) | (base >> 28 & 0x03)), uint8_t(base >> 20),
             uint8_t(0x04 | (base >> 12 & 0xF8) | (base >> 13 & 0x03)), uint8_t(base >> 5),
             uint8_t(0x04 | (base << 3 & 0xF8) | (ext >> 7 & 0x03)), uint8_t(0x01 | ext << 1), 0x01, 0x89,
             0xC3, uint8_t(0xF8 | stuffing)});
        m_bytes.insert(m_bytes.end(), stuffing, 0xFF);
        return *this;
    }
    // An MPEG-1 pack header (SCR in 90 kHz ticks).
    PsBuilder& pack1(uint64_t scr90k) {
        return put({0, 0, 1, 0xBA, uint8_t(0x21 | (scr90k >> 29 & 0x0E)), uint8_t(scr90k >> 22),
                    uint8_t(0x01 | (scr90k >> 14 & 0xFE)), uint8_t(scr90k >> 7),
                    uint8_t(0x01 | (scr90k << 1 & 0xFE)), 0x80, 0x1B, 0x83});
    }
    // A unit of start code `code` with a 16-bit length and `body`.
    PsBuilder& unit(uint8_t code, const std::vector<uint8_t>& body) {
        put({0, 0, 1, code, uint8_t(body.size() >> 8), uint8_t(body.size())});
        return put(body);
    }
    PsBuilder& systemHeader() { return unit(0xBB, {0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8}); }
    PsBuilder& padding(size_t n) { return unit(0xBE, std::vector<uint8_t>(n, 0xFF)); }
    // A PES with the MPEG-2 header and a PTS; `sub` (private stream 1) precedes the payload.
    PsBuilder& pes(uint8_t streamId, uint64_t pts90k, const std::vector<uint8_t>& payload,
                   const std::vector<uint8_t>& sub = {}) {
        std::vector<uint8_t> body = {0x80,
                                     0x80,
                                     0x05,
                                     uint8_t(0x21 | (pts90k >> 29 & 0x0E)),
                                     uint8_t(pts90k >> 22),
                                     uint8_t(0x01 | (pts90k >> 14 & 0xFE)),
                                     uint8_t(pts90k >> 7),
                                     uint8_t(0x01 | (pts90k << 1 & 0xFE))};
        body.insert(body.end(), sub.begin(), sub.end());
        body.insert(body.end(), payload.begin(), payload.end());
        return unit(streamId, body);
    }
    // A program stream map of (stream_type, elementary_stream_id) entries.
    PsBuilder& map(const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
        std::vector<uint8_t> body = {0x80, 0x01, 0x00, 0x00, 0x00, uint8_t(entries.size() * 4)};
        for (const auto& [type, id] : entries) body.insert(body.end(), {type, id, 0x00, 0x00});
        body.insert(body.end(), 4, 0x00);  // CRC_32, not checked
        return unit(0xBC, body);
    }
    PsBuilder& put(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct PsTrack {
    std::vector<uint8_t> payload;  // the track's packets, concatenated
    std::vector<double> pts;       // per packet
};

struct PsRead {
    std::map<uint32_t, PsTrack> byId;
    UMC::Status end = UMC::UMC_OK;
};

struct PsRun {
    std::unique_ptr<UMC::MemoryStreamReader> reader;
    std::unique_ptr<UMC::Mpeg2PsParser> parser;
    UMC::Status init = UMC::UMC_ERR_FAILED;
};

inline PsRun OpenPsParser(std::vector<uint8_t> bytes, bool live = false, size_t chunk = 0) {
    PsRun run;
    run.reader = std::make_unique<UMC::MemoryStreamReader>(std::move(bytes), live, chunk, chunk);
    run.parser = std::make_unique<UMC::Mpeg2PsParser>();
    UMC::StreamParserParams params;
    params.m_pDataReader = run.reader.get();
    params.m_SystemType = UMC::SYSTEM_MPEG2_PS;
    params.m_iLive = live;
    run.init = run.parser->Init(&params);
    return run;
}

// Every packet through CheckNextData and GetNextData; a live retry tries again until the reader
// stops (everything arrived).
inline PsRead ReadAllPs(UMC::StreamParser& parser, UMC::MemoryStreamReader& reader) {
    PsRead out;
    UMC::SplMediaData data;
    data.Alloc(65536);
    for (;;) {
        uint32_t track = 0;
        UMC::Status status = parser.CheckNextData(&data, &track);
        if (status == UMC::UMC_OK) status = parser.GetNextData(&data, &track);
        if (status == UMC::UMC_LIVE_RETRY && !reader.IsStopped()) continue;
        if (status != UMC::UMC_OK) {
            out.end = status;
            return out;
        }
        PsTrack& bytes = out.byId[parser.GetTrackInfo(track)->m_PID];
        double pts = 0, dts = 0;
        data.GetTime(pts, dts);
        bytes.pts.push_back(pts);
        bytes.payload.insert(bytes.payload.end(), data.GetDataPointer(),
                             data.GetDataPointer() + data.GetDataSize());
    }
}

}  // namespace demuxtest
