// The program stream parser (ISO/IEC 11172-1 system streams and ISO/IEC 13818-1 2.5 program
// streams): pack headers of both kinds, system headers, the program stream map, padding, private
// stream 2 and PES packets, including the DVD-style sub-streams of private stream 1 (AC-3, DTS,
// LPCM, sub-pictures). One PES packet is one packet of the parser. Garbage is skipped byte by byte
// or by a resynchronisation of up to 64 KB; a live reader in ring mode 1 gets UMC_LIVE_RETRY
// wherever a header has not arrived yet.
//
// Threads: as the base; one thread at a time.
#pragma once

#include <cstdint>
#include <span>

#include "Mpeg2PesParser.h"
#include "ProgramTrack.h"

namespace UMC {

class Mpeg2PsParser : public Mpeg2PesParser {
    UMC_CLASS_IDENTITY(Mpeg2PsParser, Mpeg2PesParser)
public:
    static constexpr int32_t kResyncRange = 65536;

    Status Init(StreamParserParams* params) override;
    Status Close() override;
    Status CheckNextData(MediaData* data, uint32_t* track) override;
    Status SetPosition(uint64_t position) override;
    // The SCR of the next pack header before `limit`, with the pack's position.
    Status GetSystemTime(StreamPacket& out, uint64_t limit) override;

    const TsProgram& GetStreamMap() const { return m_Program; }

private:
    // Moves the reader to the next start code that another one follows where its length says.
    Status Resynchronise();
    bool EndsTheFile(int32_t end);
    // The length of the pack header whose first 14 bytes are `b`, and its kind; 0 for a pack of
    // neither kind, or of the kind the stream is not.
    int32_t PackHeaderLength(std::span<const uint8_t> b, int32_t& kind) const;
    // The pack header at `offset` and a system header right behind it: their size.
    Status ReadPackHeader(int32_t offset, int32_t& size);
    // The program stream map at the reader's position into m_Program; its size.
    Status ReadStreamMap(int32_t& size);
    Status DescribeUnit(uint8_t startCode, int32_t& headerSize, uint32_t& payload);
    // The track of a PES id (a stream id, or a sub-stream id of private stream 1); -1 for none.
    int32_t TrackOfPes(bool subStream, int32_t id, uint32_t payload, int32_t headerSize);
    Status BuildTracksFromProgram();
    // UMC_LIVE_RETRY for a live reader in ring mode 1, else end of stream (latched).
    Status HeaderShortfall();
    // Moves on by `distance`; a live ring that cannot move yet gives UMC_LIVE_RETRY.
    Status SkipBy(int64_t distance);

    TsProgram m_Program;  // the stream map; section length 0 while none was stored
    // Where a resynchronisation stopped for want of data, at which reader position: the live retry
    // goes on from there instead of judging every offset again.
    uint64_t m_uiResyncPosition = UINT64_MAX;
    int32_t m_iResyncFrom = 0;
};

}  // namespace UMC
