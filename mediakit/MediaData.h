// Media data records: a span of bytes with its times and frame type (MediaData), a picture with its
// planes (VideoData), a piece of sound with its format (AudioData) and a demuxed sample with its
// byte position (SplMediaData). A record either owns its buffer (Alloc) or points into memory that
// someone else keeps alive: a sample buffer's slot, or a decoder's reference-counted frame held
// through the keep-alive handle, so that pictures pass on without copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ClassIdentity.h"
#include "ColorFormat.h"
#include "StreamInfo.h"
#include "UmcStatus.h"

namespace UMC {

enum FrameType : int32_t {
    NONE_PICTURE = 0,
    I_PICTURE = 1,
    P_PICTURE = 2,
    B_PICTURE = 3,
    D_PICTURE = 4,
    VIDEO_FRAME = 0x7,
    AUDIO_FRAME = 0x8,
};

constexpr double kTimeUnknown = -1.0;

class MediaData : public KitObject {
    UMC_CLASS_IDENTITY(MediaData, KitObject)
public:
    MediaData() = default;
    explicit MediaData(size_t size) { Alloc(size); }
    MediaData(const MediaData& other);
    MediaData& operator=(const MediaData& other);
    ~MediaData() override;

    // An owned, 32-byte aligned buffer of `size` bytes; data size 0.
    Status Alloc(size_t size);
    // Points at memory the caller keeps alive (for as long as `keep` holds it, when given).
    Status SetBufferPointer(uint8_t* ptr, size_t size, std::shared_ptr<const void> keep = {});
    // Frees an owned buffer, drops a kept reference; times unknown, sizes 0.
    virtual Status Close();
    // Data size 0, data pointer back at the buffer, times unknown; the buffer stays.
    virtual Status Reset();

    uint8_t* GetBufferPointer() const { return m_pBufferPointer; }
    size_t GetBufferSize() const { return m_nBufferSize; }
    uint8_t* GetDataPointer() const { return m_pDataPointer; }
    size_t GetDataSize() const { return m_nDataSize; }
    // Fails (UMC_ERR_FAILED) when the data would pass the end of the buffer.
    Status SetDataSize(size_t size);
    // Moves the data pointer forward by `bytes` (shrinking the data); fails past the data's end.
    Status MoveDataPointer(size_t bytes);

    void SetTime(double start, double end = kTimeUnknown) {
        m_dPTSStart = start;
        m_dPTSEnd = end;
    }
    void GetTime(double& start, double& end) const {
        start = m_dPTSStart;
        end = m_dPTSEnd;
    }
    double GetTime() const { return m_dPTSStart; }

    // Decoding time of an assembled frame in seconds (kTimeUnknown when the stream gave none).
    void SetDecodingTime(double dts) { m_dDTS = dts; }
    double GetDecodingTime() const { return m_dDTS; }

    void SetFrameType(FrameType type) { m_FrameType = type; }
    FrameType GetFrameType() const { return m_FrameType; }

    // The reference that keeps borrowed memory alive (null for an owned buffer).
    const std::shared_ptr<const void>& GetKeepAlive() const { return m_keep; }

protected:
    void CopyFrom(const MediaData& other);

    uint8_t* m_pBufferPointer = nullptr;
    size_t m_nBufferSize = 0;
    uint8_t* m_pDataPointer = nullptr;
    size_t m_nDataSize = 0;
    double m_dPTSStart = kTimeUnknown;
    double m_dPTSEnd = kTimeUnknown;
    double m_dDTS = kTimeUnknown;
    FrameType m_FrameType = NONE_PICTURE;
    bool m_bOwned = false;
    std::shared_ptr<const void> m_keep;
};

class VideoData : public MediaData {
    UMC_CLASS_IDENTITY(VideoData, MediaData)
public:
    static constexpr int kMaxPlanes = 4;

    struct Plane {
        uint8_t* pPlane = nullptr;
        size_t nPitch = 0;        // bytes from one line to the next
        int32_t nWidth = 0;       // samples per line
        int32_t nHeight = 0;      // lines
        int32_t nSampleSize = 1;  // bytes per sample: 1, or 2 above 8 bits
        int32_t nBitDepth = 8;
    };

    VideoData() = default;
    VideoData(const VideoData& other);
    VideoData& operator=(const VideoData& other);

    // Describes a picture: its planes' sizes, sample sizes and bit depth; no memory yet.
    // UMC_ERR_INVALID_PARAMS for a size of 0 or less, UMC_ERR_UNSUPPORTED for an unknown format.
    Status Init(int32_t width, int32_t height, ColorFormat format, int32_t bitDepth = 8);
    // Memory for the described planes in one owned aligned buffer, pitches 32-byte aligned.
    Status Alloc();
    Status Close() override;

    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    ColorFormat GetColorFormat() const { return m_ColorFormat; }
    int32_t GetNumPlanes() const { return m_iPlanes; }
    const Plane& GetPlane(int32_t i) const { return m_planes[static_cast<size_t>(i)]; }
    uint8_t* GetPlanePointer(int32_t i) const { return i < m_iPlanes ? m_planes[i].pPlane : nullptr; }
    size_t GetPlanePitch(int32_t i) const { return i < m_iPlanes ? m_planes[i].nPitch : 0; }
    Status SetPlanePointer(uint8_t* ptr, int32_t i);
    Status SetPlanePitch(size_t pitch, int32_t i);
    Status SetPlaneBitDepth(int32_t depth, int32_t i);
    // Bytes one picture of this description needs with the given line alignment.
    size_t GetMappingSize(size_t alignment = 1) const;
    // Points the described planes into memory someone else keeps (a render's frame buffer): the
    // first plane at `ptr` with `pitch`, each further one after the one before it with the pitch
    // scaled to its share of a line. UMC_ERR_INVALID_PARAMS when `pitch` is shorter than a line.
    Status SetSurface(uint8_t* ptr, size_t pitch);
    // Lays the described planes one after the other onto `size` bytes at `ptr`, every line padded
    // to `alignment` bytes. UMC_ERR_NOT_ENOUGH_BUFFER when they do not fit.
    Status SetBuffer(uint8_t* ptr, size_t size, size_t alignment);

    // Pixel aspect and field order as the decoder reports them.
    void SetAspectRatio(int32_t x, int32_t y) {
        m_iAspectX = x;
        m_iAspectY = y;
    }
    int32_t GetAspectRatioX() const { return m_iAspectX; }
    int32_t GetAspectRatioY() const { return m_iAspectY; }
    void SetInterlaced(bool interlaced) { m_bInterlaced = interlaced; }
    bool IsInterlaced() const { return m_bInterlaced; }

private:
    void CopyPicture(const VideoData& other);
    size_t LineBytes(int32_t plane) const;
    // Points plane i at ptr + the sizes of the planes before it, with pitches[i].
    Status LayPlanes(uint8_t* ptr, const std::array<size_t, kMaxPlanes>& pitches);

    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    ColorFormat m_ColorFormat = NONE;
    int32_t m_iPlanes = 0;
    std::array<Plane, kMaxPlanes> m_planes{};
    int32_t m_iAspectX = 1;
    int32_t m_iAspectY = 1;
    bool m_bInterlaced = false;
};

// Decoded sound is interleaved 16-bit samples unless the info says otherwise.
class AudioData : public MediaData {
    UMC_CLASS_IDENTITY(AudioData, MediaData)
public:
    AudioData() = default;
    AudioStreamInfo m_info;
};

// A demuxed sample: where in the input it began.
class SplMediaData : public MediaData {
    UMC_CLASS_IDENTITY(SplMediaData, MediaData)
public:
    SplMediaData() = default;
    uint64_t GetAbsPos() const { return m_uiAbsPos; }
    void SetAbsPos(uint64_t pos) { m_uiAbsPos = pos; }
    uint32_t m_uiFlags = 0;

private:
    uint64_t m_uiAbsPos = 0;
};

}  // namespace UMC
