// The core of the MPEG-2 systems demuxer: detects the system type, creates the stream parser,
// feeds each packet's payload to the frame assembler of its track and hands out complete frames per
// track. Live streams only for now: duration estimation, check points and trick play (files) are
// not here yet, so SetTimePosition and SetRate answer as for a live stream.
//
// Threads: PullNextPacket runs on the demuxing thread, GetNextData on one player thread per track,
// GetInfo and EnableTrack on the player's thread. Frames pass between them inside the assemblers;
// the assembler table is published slot first, count after (release), as the parser's tracks are.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "FrameConstructor.h"
#include "Splitter.h"
#include "StreamParser.h"

namespace UMC {

class Demuxer : public Splitter {
    UMC_CLASS_IDENTITY(Demuxer, Splitter)
public:
    static constexpr uint32_t kMaxTracks = StreamParser::kMaxTracks;
    static constexpr uint32_t kRawPesFlag = 0x8000;
    static constexpr size_t kVideoBuffer = 4 * 1024 * 1024;
    static constexpr size_t kOtherBuffer = 1024 * 1024;
    static constexpr uint32_t kFrameSlots = 10;

    Demuxer() = default;
    ~Demuxer() override;

    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    Status Close() override;
    Status GetNextData(MediaData* data, uint32_t track) override;
    Status CheckNextData(MediaData* data, uint32_t track) override;
    Status GetInfo(SplitterInfo** info) override;
    Status EnableTrack(uint32_t track, int32_t state) override;
    Status Run() override { return m_pParser ? UMC_OK : UMC_ERR_NOT_INITIALIZED; }
    Status Stop() override { return m_pParser ? UMC_OK : UMC_ERR_NOT_INITIALIZED; }
    Status SetInvalidBreak(int32_t on) override;

    // The demuxing thread's step: the next packet into its track's assembler until one completes
    // a frame; `data` gets that frame's times, type and byte position and `track` its track. Each
    // frame is reported once; its bytes are taken with GetNextData.
    Status PullNextPacket(MediaData* data, uint32_t* track);
    int32_t GetTrackByPid(int32_t pid) const { return m_pParser ? m_pParser->GetTrackByPid(pid) : -1; }
    int32_t GetMasterTrack() const { return m_iMasterTrack; }

    // The system type the bytes at the reader's position show; 0 when none.
    static int32_t DetectSystemType(DataReader* reader);

private:
    Status CreateParser(SplitterParams* params);
    Status CreateTrackConstructor(uint32_t track);
    FrameConstructor* Assembler(uint32_t track) const;
    Status CheckTrack(MediaData* data, uint32_t track) const;
    void SelectMasterTrack();
    // Feeds end of stream to the assemblers in index order until one has a frame; its index or -1.
    int32_t DrainAssemblers();
    void DestroyAssemblers();
    // Gives the frame last handed out for the track back to its assembler.
    void ReleaseHeldFrame(uint32_t track);
    static void DescribeFrame(const MediaData& frame, MediaData* out);
    // The frame last reported by PullNextPacket into the caller's record.
    void DescribeAssembled(MediaData* out) const;

    uint8_t m_bLive = 0;
    uint8_t m_bRawPes = 0;
    uint8_t m_bRebuildTracks = 0;
    uint8_t m_bBufferFull = 0;
    uint8_t m_bEndOfStream = 0;
    SplitterInfo m_Info;
    std::unique_ptr<StreamParser> m_pParser;
    std::array<std::unique_ptr<FrameConstructor>, kMaxTracks> m_pFC;
    std::array<std::atomic<FrameConstructor*>, kMaxTracks> m_pPublishedFC{};
    std::array<std::unique_ptr<SplMediaData>, kMaxTracks> m_pOutput;
    std::array<bool, kMaxTracks> m_bOutputHeld{};
    std::atomic<uint32_t> m_uiTracks{0};
    int32_t m_iCurTrack = -1;
    std::atomic<int32_t> m_iMasterTrack{-1};
    int16_t m_iNextFirstFrameOrder = 0;
    SplMediaData m_Packet;  // the parser's packet record
    FrameStamp m_Ready;     // the frame PullNextPacket reports
    size_t m_uiReadySize = 0;
};

}  // namespace UMC
