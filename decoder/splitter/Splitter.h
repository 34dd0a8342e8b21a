// The splitter interface: what stands between a reader and the decoders, cutting the input into
// samples of its tracks. Its status values, system and track types, the parameters given to Init
// and the information records it publishes. The file-type probe (GetStreamType) lives here too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "ClassIdentity.h"
#include "DataReader.h"
#include "MediaData.h"
#include "StreamDescription.h"
#include "StreamInfo.h"
#include "UmcStatus.h"

namespace UMC {

// System stream types: what the probe returns and the pipeline selection accepts.
enum SystemStreamType : int32_t {
    UNDEF_STREAM = 0,
    AVI_STREAM = 0x1,
    MP4_STREAM = 0x10,
    ASF_STREAM = 0x100,
    MPEG_SYSTEM_STREAM = 0x1000,
    PACKED_PIXEL_STREAM = 0x100000,
    SMPTE421M_STREAM = 0x1000000,
    AVS_STREAM = 0x4000000,
    FLV_STREAM = 0x8000000,
    RAW_DV_STREAM = 0x10000000,
    RAW_MJPEG_STREAM = 0x20000000,
};

// Track types (bit values).
enum TrackType : uint32_t {
    TRACK_UNKNOWN = 0,
    // Kinds the file splitters also find.
    TRACK_MPEG1V = 0x1,
    TRACK_MPEG2V = 0x2,
    TRACK_MPEG4V = 0x4,
    TRACK_H261 = 0x8,
    TRACK_H263 = 0x10,
    TRACK_DV50 = 0x80,
    TRACK_DVHD = 0x100,
    TRACK_VC1 = 0x400,
    TRACK_WMV = 0x800,
    TRACK_AVS = 0x8000,
    TRACK_MPEGA = 0x20000,
    TRACK_AC3 = 0x40000,
    TRACK_AAC = 0x80000,
    TRACK_DVSD = 0x40,
    TRACK_MJPEG = 0x1000,
    TRACK_YUV = 0x2000,
    TRACK_H264 = 0x4000,  // 4-byte length-prefixed units (index-based splitters only)
    TRACK_PCM = 0x10000,
    TRACK_ANY_VIDEO = 0x0000FFFF,
    TRACK_ANY_AUDIO = 0x0FFF0000,
    TRACK_ANY = 0x0FFFFFFF,
};

constexpr bool IsVideoTrack(uint32_t type) { return (type & TRACK_ANY_VIDEO) != 0; }
constexpr bool IsAudioTrack(uint32_t type) { return (type & TRACK_ANY_AUDIO) != 0; }

// Given to Init; owned by the caller.
class SplitterParams : public KitObject {
    UMC_CLASS_IDENTITY(SplitterParams, KitObject)
public:
    uint32_t m_lFlags = 0;                // copied into the info; the player passes 3
    DataReader* m_pDataReader = nullptr;  // the media input; required
    uint32_t m_uiSelectedVideoPID = 0;    // ignored by the raw splitters
    uint32_t m_uiSelectedAudioPID = 0;    // ignored by the raw splitters
};

// One track, owned by the splitter's info.
struct TrackInfo {
    virtual ~TrackInfo() = default;  // the demuxers hand out and delete their own kinds through this

    uint32_t m_Type = TRACK_UNKNOWN;
    uint32_t m_PID = 0;                         // the track number
    std::atomic<int32_t> m_isSelected{0};       // 1 while the track is read and delivered
    std::unique_ptr<MediaData> m_pDecSpecInfo;  // decoder-specific data; none in the raw splitters
    std::variant<std::monostate, VideoStreamInfo, AudioStreamInfo> m_StreamInfo;

    VideoStreamInfo* GetVideoInfo() { return std::get_if<VideoStreamInfo>(&m_StreamInfo); }
    AudioStreamInfo* GetAudioInfo() { return std::get_if<AudioStreamInfo>(&m_StreamInfo); }
};

// Owned by the splitter, handed out by GetInfo, valid until Close.
struct SplitterInfo {
    uint32_t m_splitter_flags = 0;
    SystemStreamType m_SystemType = UNDEF_STREAM;
    uint32_t m_nOfTracks = 0;
    // The play-speed changes write it from the monitor thread; the reading threads read it.
    std::atomic<double> m_dRate{1.0};
    double m_dDuration = -1.0;  // seconds, -1 unknown
    std::vector<std::unique_ptr<TrackInfo>> m_ppTrackInfo;
};

class Splitter : public KitObject {
    UMC_CLASS_IDENTITY(Splitter, KitObject)
public:
    ~Splitter() override = default;

    virtual Status Init(SplitterParams* params, StreamDescription* description, bool live) = 0;
    virtual Status Close() = 0;
    // The next sample of a track, in place in the track's buffer until the next call on it.
    virtual Status GetNextData(MediaData* data, uint32_t track) { return UMC_ERR_NOT_IMPLEMENTED; }
    // The next sample of a track, left in the buffer.
    virtual Status CheckNextData(MediaData* data, uint32_t track) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status SetTimePosition(double seconds) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status GetTimePosition(double& seconds) {
        seconds = 0;
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual Status GetInfo(SplitterInfo** info) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status SetRate(double rate) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status UpdateRate(double rate) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status EnableTrack(uint32_t track, int32_t state) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status Run() { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status Stop() = 0;
    virtual Status Tick(int32_t) { return UMC_ERR_NOT_IMPLEMENTED; }
    // For the one consumer of a track that found no sample in it: waits up to `ms` for the reading
    // thread to deliver one there, to end or to stop. UMC_OK: it may have; UMC_ERR_TIMEOUT: nothing
    // came. A splitter without that news answers UMC_ERR_NOT_IMPLEMENTED at once: the consumer
    // paces its own retries.
    virtual Status WaitForSample(uint32_t track, uint32_t ms) { return UMC_ERR_NOT_IMPLEMENTED; }
    // Bytes of a track that were read from the source and wait in the splitter for its consumer
    // (the sample handed out last included): with the reader's ring, the live backlog.
    virtual uint64_t GetQueuedBytes(uint32_t track) { return 0; }
    // How often a live source fell quiet (it stopped sending) and every frame gathered until then
    // had reached its track. A consumer that counts a rise while its track is empty has had the
    // source's last frames and may flush what it holds back; the rise is news for every track's
    // WaitForSample. A splitter that cannot tell says 0 throughout.
    virtual uint32_t GetQuietCount() const { return 0; }
    virtual Status SetInvalidBreak(int32_t on) {
        m_bInvalidBreak.store(static_cast<uint8_t>(on) != 0);
        return UMC_OK;
    }

    // The file-type probe: which splitter a file needs, from its first bytes.
    static SystemStreamType GetStreamType(DataReader* reader);

protected:
    std::atomic<bool> m_bInvalidBreak{false};
    DataReader* m_pDataReader = nullptr;  // the reader given to Init
};

}  // namespace UMC
