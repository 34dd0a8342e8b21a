// The MPEG-2 transport stream parser (ISO/IEC 13818-1, 2.4.3 and 2.4.4) for 188-byte packets and
// 192-byte packets (a 4-byte prefix before each 188-byte packet): packet header validation, PAT
// and PMT, the tracks of the programs, PES packets handed out packet by packet with their PES's
// times, and PCR-based time for the duration estimation and seeking of files.
//
// Threads: as the base; one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "PesTimeGuard.h"
#include "ProgramTrack.h"
#include "PsiSection.h"
#include "StreamParser.h"
#include "TsPacket.h"

namespace UMC {

class Mpeg2TsParserParams : public StreamParserParams {
    UMC_CLASS_IDENTITY(Mpeg2TsParserParams, StreamParserParams)
public:
    // A PAT or PMT that differs from the stored one makes the parser report status 1 and rebuild
    // its tracks; off, the first PAT and PMT stay in force.
    uint8_t m_bDetectPSChanges = 0;
};

struct TsProgramTable {
    uint8_t version = 0;
    int16_t sectionLength = 0;  // 0 while no PAT was stored
    int16_t transportStreamId = 0;
    std::vector<TsProgram> programs;
};

class Mpeg2TsParser : public StreamParser {
    UMC_CLASS_IDENTITY(Mpeg2TsParser, StreamParser)
public:
    Status Init(StreamParserParams* params) override;
    Status Close() override;
    Status CheckNextData(MediaData* data, uint32_t* track) override;
    Status MoveToNextHeader() override;
    Status SetPosition(uint64_t position) override;
    Status GetSystemTime(StreamPacket& out, uint64_t limit) override;
    uint64_t GetProgramTablesPosition() const override { return m_uiLastPatPos; }

    int32_t GetPacketSize() const { return m_iPacketSize; }
    const TsProgramTable& GetProgramTable() const { return m_Pat; }

private:
    // Reads the header of the packet at the reader's position into `packet`; `offset` becomes the
    // offset of what follows the adaptation field. With `withPcr`, a PCR becomes the packet's PTS.
    Status ReadPacketHeader(StreamPacket& packet, int32_t& offset, bool withPcr);
    // Moves past an invalid packet: to the next byte that can begin a packet, else one packet on.
    Status SkipInvalidPacket();
    // Moves on; UMC_LIVE_RETRY when a live reader could not move yet, end of stream (latched) when
    // a file reader is at its end.
    Status SkipBy(int64_t distance);
    Status ReadSection(int32_t offset, uint8_t tableId, std::array<uint8_t, fmt::kTsStridePacketSize>& bytes,
                       fmt::PsiSection& section);
    Status ParsePat(int32_t offset, TsProgramTable& table);
    Status ParsePmt(int32_t offset, TsProgram& program);
    Status BuildTracksFromProgram(const TsProgram& program);
    Status AddProgramTrack(const TsProgram& program, const TsElementaryStream& es);
    // A private-data stream of the program table that its descriptors left unnamed gets a track
    // when the PES starting in this packet names its kind; index is that track, else -1.
    Status NameTrackByPesStreamId(int32_t pid, int32_t offset, int32_t& index);
    Status ParsePesStart(StreamPacket& packet, int32_t& offset);
    // The steps of CheckNextData. A changed PAT or PMT seen before: the tracks and tables go.
    void ForgetChangedStructure();
    // Hands the packet to its table or track: index becomes the track whose payload it carries,
    // else -1 (a table, an unknown PID, a PES whose start was not seen).
    Status RoutePacket(StreamPacket& packet, int32_t& offset, int32_t& index);
    // UMC_OK once the whole packet is in (always for a file); UMC_LIVE_RETRY while a live ring
    // lacks its end; end of stream (latched) when a ring without retries does.
    Status AwaitWholePacket();
    // Moves past a packet that describes nothing for a track, or waits for a live one: nothing when
    // the search goes on, else the status CheckNextData returns.
    std::optional<Status> PassPacket(Status status, bool invalidHeader);
    // The described packet with its PES's times and position.
    void DescribeTrackPacket(StreamPacket& packet, int32_t index, int32_t offset, uint32_t payload);
    // The times of a PES start as the track's time guard believes them.
    void AdmitPesTimes(StreamPacket& packet, int32_t index);
    Status AlignToPacket();
    // Waits for a live reader's bytes; UMC_LIVE_RETRY when it was stopped meanwhile or when none
    // came within the bound, so the caller sees how long the source is quiet.
    Status WaitForLiveData();
    // The bytes of the current packet from `offset` to its end.
    Status PeekPacketRest(int32_t offset, std::array<uint8_t, fmt::kTsStridePacketSize>& bytes,
                          uint32_t& length);
    Status HeaderShortfall(Status peekStatus);
    Status FindNextPacketOfPid(int32_t pid, StreamPacket& packet, int32_t& offset, uint64_t limit);
    Status FindTimePid(uint64_t limit);
    int32_t FindProgramByPmtPid(int32_t pid, const TsProgramTable& table) const;
    void ClearTrackTables();

    static constexpr uint64_t kNoPosition = ~uint64_t{0};
    static constexpr uint32_t kLiveWaitMs = 20;
    static constexpr uint32_t kLiveWaitsPerCall = 20;

    uint32_t m_uiLiveWaits = 0;      // waits of the current CheckNextData that found no new bytes
    uint64_t m_uiLiveAvailable = 0;  // the reader's available bytes at the last wait

    uint8_t m_bPatChanged = 0;
    uint8_t m_bPmtChanged = 0;
    uint8_t m_bDetectPSChanges = 0;
    uint8_t m_bUsePcr = 0;
    int32_t m_iPacketSize = fmt::kTsPacketSize;
    int32_t m_iPcrPid = -1;
    uint64_t m_uiLastPatPos = kNoPosition;
    std::array<uint64_t, kMaxTracks> m_uiFirstPesPos{};
    std::array<double, kMaxTracks> m_dLastPts{};
    std::array<double, kMaxTracks> m_dLastDts{};
    std::array<uint64_t, kMaxTracks> m_uiLastPesPos{};
    std::array<PesTimeGuard, kMaxTracks> m_TimeGuards{};
    int64_t m_iFirstPacketOffset = -1;  // reader position of a packet boundary, -1 unknown
    TsProgramTable m_Pat;
};

}  // namespace UMC
