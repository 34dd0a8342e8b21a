// Splits a pushed stream of uncompressed 4:2:2 pictures (packed YUY2, 2 bytes a pixel) into a
// video track of whole pictures and an audio track of the PCM pushed beside them, one picture
// period per sample. There are no markers to search: the picture size, the picture rate and the
// PCM format are the ones the program declared. Only a live (pushed) source can be read: over any
// other both tracks end at once. A picture and its chunk are taken once all their bytes have come,
// so the last ones pushed are not held back until more data comes.
#pragma once

#include <cstdint>
#include <vector>

#include "DeclaredStreamFormat.h"
#include "PicturePcmPeriod.h"
#include "RawSplitter.h"

namespace UMC {

class PackedPixelSplitter : public RawSplitter {
    UMC_CLASS_IDENTITY(PackedPixelSplitter, RawSplitter)
public:
    static constexpr uint32_t kBytesPerPixel = 2;

    explicit PackedPixelSplitter(plat::Clock& clock = plat::systemClock());
    ~PackedPixelSplitter() override;

    // Layout taken at Init (0 before and after Close).
    uint16_t Width() const { return m_Width; }
    uint16_t Height() const { return m_Height; }

protected:
    SystemStreamType SystemType() const override { return PACKED_PIXEL_STREAM; }
    double InitialDuration() const override { return 0.0; }
    bool NeedsDescription() const override { return true; }
    Status DiscoverLayout(StreamDescription* description) override;
    uint32_t VideoTrackType() const override { return TRACK_YUV; }
    void FillVideoInfo(VideoStreamInfo& info) const override;
    void FillAudioInfo(AudioStreamInfo& info) const override;
    bool PrepareReading() override;
    void FinishReading() override;
    RoundResult ReadRound(MediaData* video, MediaData* audio) override;
    void ClearLayout() override;

private:
    uint32_t PictureBytes() const { return uint32_t{m_Width} * m_Height * kBytesPerPixel; }
    uint32_t BytesPerSampleFrame() const;

    uint32_t m_nTracks = 0;
    uint16_t m_Width = 0;
    uint16_t m_Height = 0;
    DeclaredStreamFormat m_format;

    // The reading thread's work (PrepareReading to FinishReading).
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_pcm;
    PicturePcmPeriod m_period;
    uint64_t m_pictureCounter = 0;
};

}  // namespace UMC
