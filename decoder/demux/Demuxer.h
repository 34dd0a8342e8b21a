// The core of the MPEG-2 systems demuxer: detects the system type, creates the stream parser,
// feeds each packet's payload to the frame assembler of its track and hands out complete frames per
// track. For files it also estimates the duration, keeps the time check points, seeks by time and
// plays fast forward and backwards. Demuxer.cpp holds the forward core; the detection of the system
// type, the seeking with the rates and the duration, and the reverse play have files of their own
// (DemuxerSystemType.cpp, DemuxerSeeking.cpp, DemuxerReversePlay.cpp).
//
// Threads: PullNextPacket runs on the demuxing thread, GetNextData on one player thread per track,
// GetInfo and EnableTrack on the player's thread. Frames pass between them inside the assemblers;
// the assembler table is published slot first, count after (release), as the parser's tracks are.
// GetInfo may be called from the player's and the demuxing thread: its entries are filled under a
// lock and never move while the demuxer is open. Enabling a track again (which resets its
// assembler), the seeks and SetRate need the demuxing thread idle.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "CheckPoints.h"
#include "DurationEstimate.h"
#include "FrameConstructor.h"
#include "Splitter.h"
#include "StreamParser.h"
#include "StructureChange.h"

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

    // The most bytes a track's assembler buffer takes (kVideoBuffer for video, kOtherBuffer for
    // the rest when unlimited), and its input room, for a caller that only feeds small streams
    // (fuzzing): set before Init.
    void LimitAssemblerBuffers(size_t bytes) { m_assemblerLimit = bytes; }

    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    Status Close() override;
    Status GetNextData(MediaData* data, uint32_t track) override;
    Status CheckNextData(MediaData* data, uint32_t track) override;
    Status GetInfo(SplitterInfo** info) override;
    Status EnableTrack(uint32_t track, int32_t state) override;
    Status Run() override { return m_pParser ? UMC_OK : UMC_ERR_NOT_INITIALIZED; }
    Status Stop() override { return m_pParser ? UMC_OK : UMC_ERR_NOT_INITIALIZED; }
    Status SetInvalidBreak(int32_t on) override;
    // The stream bytes from where the track's oldest waiting frame began to the packet fed last.
    uint64_t GetQueuedBytes(uint32_t track) override;
    // The track's complete frames not yet consumed (0 for a track without an assembler).
    size_t GetQueuedFrames(uint32_t track);

    // The demuxing thread's step: the next packet into its track's assembler until one completes
    // a frame; `data` gets that frame's times, type and byte position and `track` its track. Each
    // frame is reported once; its bytes are taken with GetNextData. UMC_ERR_NOT_ENOUGH_BUFFER: the
    // track whose assembler has no room goes into `track`, and the packet waits for the next pull.
    Status PullNextPacket(MediaData* data, uint32_t* track);
    // A live source that has been quiet for a while (the demuxing thread's call): the frames the
    // assemblers are still gathering are completed, and the next pulls report them. Nothing ends:
    // the assemblers go on with the next bytes.
    void CompleteLiveFrames();
    // True while the pulls report frames CompleteLiveFrames completed (and until the first pull
    // that finds none left): a frame pulled when it is false came from bytes fed after them.
    bool ReportsCompletedFrames() const { return m_bLiveCompleted != 0; }
    // Where the data of the structure the last UMC_STRUCTURE_CHANGED announced begins in the
    // reader: the start of the program's last PAT; StructureChange::kUnknownStart when the stream
    // has none.
    uint64_t ChangeStart() const;
    // PullNextPacket, then the frame it reported is taken as GetNextData takes one (any track).
    Status ReadNextFrame(MediaData* data, uint32_t* track);
    int32_t GetTrackByPid(int32_t pid) const { return m_pParser ? m_pParser->GetTrackByPid(pid) : -1; }

    // Files. The demuxing thread must be idle: they reset every assembler.
    Status SetTimePosition(double seconds) override;
    // Above 4 only the master track is read and it skips ahead. A negative rate with a video
    // master plays backwards from the current position (0); every other rate answers
    // UMC_ERR_FAILED and stays stored.
    Status SetRate(double rate) override;
    // The parser to that byte; the tracks start afresh.
    Status SetPosition(uint64_t position);
    // A positive hint larger than the last makes fast forward skip one step more.
    Status SetSkipHint(double hint);
    double GetRate() const { return m_dRate; }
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
    // The first track whose assembler completed a frame not yet reported; its index or -1.
    int32_t TakeCompletedFrame();
    void DestroyAssemblers();
    // Gives the frame last handed out for the track back to its assembler.
    void ReleaseHeldFrame(uint32_t track);
    static void DescribeFrame(const MediaData& frame, MediaData* out);
    // The track's next frame into its output record (the one held before is given back) and its
    // description into `data`.
    Status TakeFrame(MediaData* data, uint32_t track);
    void ResetAssemblers();
    void CountMasterFrame();
    // The described packet's payload into the assembler, with the packet's times and position.
    Status FeedPacket(FrameConstructor& fc, uint32_t track);
    // Another selected track's player found it empty when it last asked: a full track may then
    // take more frames (within its buffer's bytes) so that the packets that one waits for come in.
    bool OtherTrackStarves(uint32_t track) const;
    // A compressed track's sound format or picture size, from the first payload with its header.
    void DescribeTrack(uint32_t track, const MediaData& payload);
    // Whether the payload announces pictures of another size than the track was described with.
    bool PictureSizeChanges(uint32_t track, const MediaData& payload);
    // Reverse play: windows of the file read forward from the end backwards, the master track's
    // frames of each window handed out in order.
    Status PullNextPacketReverse(MediaData* data, uint32_t* track);
    bool MasterIsVideo() const;
    void StartReverseWindow(uint64_t end);
    void ReadReverseWindow();
    bool NextReverseWindow();
    double MasterFrameRate() const;
    void SkipAhead();
    // The estimated duration, else the parser's, else one from the master track's rates; -1.
    double GetDuration() const;
    // The frame last reported by PullNextPacket into the caller's record.
    void DescribeAssembled(MediaData* out) const;

    static constexpr double kFastForwardRate = 4.0;
    static constexpr double kDefaultFrameRate = 30.0;
    static constexpr uint32_t kFramesForRate = 30;
    static constexpr int kSeekProbes = 5;
    static constexpr double kSeekTolerance = 0.6;
    static constexpr uint64_t kReverseWindow = 200000;

    uint8_t m_bLive = 0;
    uint8_t m_bRawPes = 0;
    size_t m_assemblerLimit = SIZE_MAX;
    uint8_t m_bRebuildTracks = 0;
    uint8_t m_bWatchStructure = 0;  // a live transport stream whose changes someone listens for
    uint8_t m_bLiveCompleted = 0;   // frames completed by CompleteLiveFrames wait to be reported
    // Written by the demuxing thread, read by GetInfo's duration on the player's.
    std::atomic<uint8_t> m_bBufferFull{0};
    std::atomic<uint8_t> m_bEndOfStream{0};
    // The reader position of the packet fed last, for GetQueuedBytes on a player thread.
    std::atomic<uint64_t> m_uFedPosition{0};
    SplitterInfo m_Info;
    std::unique_ptr<StreamParser> m_pParser;
    std::array<std::unique_ptr<FrameConstructor>, kMaxTracks> m_pFC;
    std::array<std::atomic<FrameConstructor*>, kMaxTracks> m_pPublishedFC{};
    std::array<std::unique_ptr<SplMediaData>, kMaxTracks> m_pOutput;
    std::array<bool, kMaxTracks> m_bOutputHeld{};
    // Set by a player's take that found the track empty, cleared by one that found a frame.
    std::array<std::atomic<bool>, kMaxTracks> m_bStarving{};
    std::atomic<uint32_t> m_uiTracks{0};
    int32_t m_iCurTrack = -1;
    std::atomic<int32_t> m_iMasterTrack{-1};
    int16_t m_iNextFirstFrameOrder = 0;
    // Serialises GetInfo (player and demuxing threads); its entries never move while open.
    std::mutex m_InfoLock;
    uint32_t m_uiInfoFilled = 0;  // entries that hold their track's description
    CheckPoints m_CheckPoints;
    TimeSpan m_Span;
    uint64_t m_uiSourceSize = 0;
    double m_dRate = 1.0;
    std::atomic<uint32_t> m_uiMasterFrames{0};
    std::atomic<uint64_t> m_uiMasterBytes{0};
    uint32_t m_uiSkipStep = 1;
    double m_dSkipHint = -1.0;
    struct ReverseWindow {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t length = kReverseWindow;
        bool reading = false;  // the window is being read
        bool flushed = false;  // the file ended inside it: the master's last frame was asked for
        uint32_t frames = 0;   // master frames it gave
    } m_Reverse;
    SplMediaData m_Packet;  // the parser's packet record
    FrameStamp m_Ready;     // the frame PullNextPacket reports
    size_t m_uiReadySize = 0;
};

}  // namespace UMC
