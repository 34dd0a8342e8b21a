// Splits a pushed Motion-JPEG stream into a video track of complete JPEG pictures and an audio
// track of the PCM pushed beside it, one picture period per sample. The pictures are cut from SOI
// to EOI on the primary channel and completed (JFIF APP0, standard Huffman tables) when they lack
// them; the PCM comes from the secondary channel. The picture size is found at Init in the first
// picture; the PCM format and the picture rate are the ones the program declared. Only a live
// (pushed) source can be read: over any other both tracks end at once. A picture is taken once its
// end marker has come and a chunk once all its bytes have, so the last ones pushed are not held
// back until more data comes.
//
// Timing: picture k takes the start time of PCM chunk k. The two channels are pushed apart (the
// stream bytes land before their PCM), so the reading keeps them in step: a picture waits for its
// chunk, and a chunk read waits for its picture before the next chunk is read. A side that stays
// away longer than kPartnerWaitMs (on the splitter's clock) is taken for absent: the other goes on
// alone (pictures one period apart, or sound without pictures) until it is back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "DeclaredStreamFormat.h"
#include "PicturePcmPeriod.h"
#include "RawSplitter.h"

namespace UMC {

class RawMjpegSplitter : public RawSplitter {
    UMC_CLASS_IDENTITY(RawMjpegSplitter, RawSplitter)
public:
    // Pictures larger than this are refused at Init: the buffers hold about a second of them.
    static constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 28;

    explicit RawMjpegSplitter(plat::Clock& clock = plat::systemClock());
    ~RawMjpegSplitter() override;

    // Layout found at Init (0 before and after Close).
    uint16_t Width() const { return m_Width; }
    uint16_t Height() const { return m_Height; }
    // The longest picture the reading takes (longer ones are dropped by the reader).
    uint32_t PictureCapacity() const { return m_pictureCapacity; }
    // How long one channel waits for the other before it goes on alone.
    static constexpr uint32_t kPartnerWaitMs = 1000;

protected:
    SystemStreamType SystemType() const override { return RAW_MJPEG_STREAM; }
    bool NeedsDescription() const override { return true; }
    uint32_t BufferSamples() const override;
    Status DiscoverLayout(StreamDescription* description) override;
    uint32_t VideoTrackType() const override { return TRACK_MJPEG; }
    void FillVideoInfo(VideoStreamInfo& info) const override;
    void FillAudioInfo(AudioStreamInfo& info) const override;
    bool PrepareReading() override;
    void FinishReading() override;
    RoundResult ReadRound(MediaData* video, MediaData* audio) override;
    void ClearLayout() override;

private:
    Status FindPictureSize();
    // True when a chunk was read.
    bool ReadPcm(MediaData* audio);
    // True when a picture was read.
    bool ReadPicture(MediaData* video);
    // Whether the current wait for the other channel has lasted kPartnerWaitMs; starts it if none.
    bool WaitedTooLong();

    uint32_t m_nTracks = 0;
    uint16_t m_Width = 0;
    uint16_t m_Height = 0;
    DeclaredStreamFormat m_format;
    uint32_t m_pictureCapacity = 0;

    // The reading thread's work (PrepareReading to FinishReading).
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_pcm;
    PicturePcmPeriod m_period;
    double m_audioTime = 0.0;
    double m_videoTime = 0.0;
    uint64_t m_pictureCounter = 0;
    uint64_t m_anchoredCounter = 0;
    bool m_chunkOwed = false;                // a chunk was read and its picture has not come yet
    bool m_soundExpected = true;             // pictures wait for their chunks
    bool m_picturesExpected = true;          // a chunk read waits for its picture
    std::optional<uint32_t> m_waitingSince;  // clock milliseconds; while one channel waits
};

}  // namespace UMC
