// The stream parser base of the MPEG-2 systems demuxer: cuts what a data reader delivers into
// packets of at most 20 tracks, reads a described packet's payload straight into the caller's
// buffer, and parses plain elementary streams (the whole input one track in 16384-byte chunks).
// The transport and program stream parsers derive from it.
//
// Threads: one thread at a time uses a parser. The track table is read without a lock by the
// demuxer's GetInfo on another thread while tracks are added; a track's slot is published with
// release order after the track is complete, and the count after the slot.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "ClassIdentity.h"
#include "DataReader.h"
#include "MediaData.h"
#include "Mpeg2TrackInfo.h"
#include "UmcStatus.h"

namespace UMC {

// System types of the demuxer's detection.
enum Mpeg2SystemType : int32_t {
    SYSTEM_UNKNOWN = 0,
    SYSTEM_AVI = 0x1,
    SYSTEM_MPEG1_AUDIO = 0x1020,
    SYSTEM_MPEG1_VIDEO = 0x1110,
    SYSTEM_MPEG2_AUDIO = 0x1120,
    SYSTEM_MPEG1_PS = 0x1180,
    SYSTEM_MPEG2_VIDEO = 0x1210,
    SYSTEM_MPEG2_AUDIO_LSF = 0x1220,
    SYSTEM_MPEG2_PES = 0x1240,
    SYSTEM_MPEG2_PS = 0x1280,
    SYSTEM_MPEG2_TS = 0x12C0,      // 188-byte packets
    SYSTEM_MPEG2_TS_192 = 0x12C1,  // 192-byte packets (4-byte prefix)
    SYSTEM_MPEG2_TS_192B = 0x12C2,
    SYSTEM_MPEG4_VIDEO = 0x1410,
    SYSTEM_H261 = 0x110000,
    SYSTEM_H263 = 0x120000,
    SYSTEM_H264 = 0x140000,
    SYSTEM_WAVE = 0x2000000,
};

class StreamParserParams : public KitObject {
    UMC_CLASS_IDENTITY(StreamParserParams, KitObject)
public:
    int32_t m_SystemType = SYSTEM_UNKNOWN;
    DataReader* m_pDataReader = nullptr;  // borrowed
    int32_t m_iLive = 0;                  // low byte: the stream is live
};

// The packet the parser describes.
struct StreamPacket {
    static constexpr uint32_t kPesStart = 0x20;  // payload_unit_start_indicator

    double dPTS = kTimeUnknown;
    double dDTS = kTimeUnknown;
    uint32_t uiSize = 0;  // payload bytes
    uint32_t uiFlags = 0;
    uint64_t uiAbsPos = 0;   // reader position of the packet
    int32_t iBufOffset = 0;  // bytes from the packet's first byte to its payload
    int32_t iPID = 0;        // PID or stream id
};

class StreamParser : public KitObject {
    UMC_CLASS_IDENTITY(StreamParser, KitObject)
public:
    static constexpr uint32_t kMaxTracks = 20;
    static constexpr uint32_t kElementaryChunk = 16384;

    StreamParser() = default;
    ~StreamParser() override;
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;

    virtual Status Init(StreamParserParams* params);
    virtual Status Close();
    // Describes the next packet in `data` (times, size) and names its track.
    virtual Status CheckNextData(MediaData* data, uint32_t* track);
    // Reads the described packet's payload into `data`'s buffer.
    virtual Status GetNextData(MediaData* data, uint32_t* track);
    virtual Status MoveToNextHeader();
    uint32_t GetNumberOfTracks() const;
    Mpeg2TrackInfo* GetTrackInfo(uint32_t index) const;
    int32_t GetSystemType() const { return m_pDataReader ? m_SystemType.load() : 0; }
    virtual Status SetPosition(uint64_t position);
    void ResetPacket();
    uint64_t GetPosition() const;
    uint64_t GetSize() const { return m_pDataReader ? m_uiSourceSize : 0; }
    double GetDuration() const { return m_pDataReader ? m_dDuration : -1.0; }
    int32_t GetTrackByPid(int32_t pid) const;
    // The reader position of the last program association table met, where a changed program
    // begins; ~0 for a stream that has none.
    virtual uint64_t GetProgramTablesPosition() const { return ~uint64_t{0}; }
    // A time stamp at or after the reader position and before the byte `limit`.
    virtual Status GetSystemTime(StreamPacket& out, uint64_t limit) { return UMC_ERR_FAILED; }
    Status SetInvalidBreak(int32_t on) {
        m_bInvalidBreak.store(static_cast<uint8_t>(on));
        return UMC_OK;
    }

protected:
    enum PacketState : int32_t { NO_PACKET = 0, PACKET_DESCRIBED = 1, END_LATCHED = 2 };

    // The current packet's description into `data`: its buffer keeps its pointer, the sizes become
    // `size` bytes, the times the packet's, a SplMediaData also gets the byte position.
    Status FillMediaData(const StreamPacket& packet, MediaData* data, uint32_t size);
    // The track with that id; with `added` given, a new one (type unknown) when none has it and
    // fewer than 20 exist. -1 when neither.
    int32_t FindOrAddTrack(int32_t id, bool* added);
    // Adds a complete track to the table (fewer than 20 exist); its index, -1 when full.
    int32_t PublishTrack(std::unique_ptr<Mpeg2TrackInfo> info);
    void DestroyTracks();
    // Copies `length` bytes at `offset` from the reader's position; anything short is a failure.
    Status Peek(void* dst, uint32_t length, int32_t offset);
    // Copies up to `length` bytes at `offset`: as many as there are, fewer at the end of a file or
    // of what a live ring holds. The count copied.
    uint32_t PeekUpTo(void* dst, uint32_t length, int32_t offset);
    // Track type of an elementary system type.
    static uint32_t ElementaryTrackType(int32_t systemType);

    PacketState m_iPacketState = NO_PACKET;
    std::atomic<uint8_t> m_bInvalidBreak{0};  // set by the player while the demuxing thread reads
    uint64_t m_uiSourceSize = 0;
    DataReader* m_pDataReader = nullptr;
    // Learnt by the demuxing thread from the first pack header while GetInfo may read it.
    std::atomic<int32_t> m_SystemType{SYSTEM_UNKNOWN};
    double m_dDuration = -1.0;
    uint8_t m_bLive = 0;
    std::atomic<uint32_t> m_uiTracks{0};
    std::array<std::atomic<Mpeg2TrackInfo*>, kMaxTracks> m_pInfo{};
    std::unique_ptr<StreamPacket> m_pPacket;

private:
    // LPCM samples may straddle two packets of a PES: the first byte of a split sample waits here
    // until its second byte arrives, so every delivered sample is swapped whole.
    struct LpcmCarry {
        bool held = false;
        uint8_t byte = 0;
    };
    Status ReadPayload(MediaData* data, uint32_t* read);
    Status ReadLpcmPayload(MediaData* data, uint32_t track, uint32_t* read);
    std::array<LpcmCarry, kMaxTracks> m_LpcmCarry{};
};

}  // namespace UMC
