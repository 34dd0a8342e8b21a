// Splits a raw DV stream (DIF frames of IEC 61834-2, 525/60 or 625/50) into a video track of
// whole frames and an audio track of 16-bit stereo PCM de-shuffled from the frames' audio blocks.
// The frame layout and the audio format are found at Init in the first frame and held for the
// stream's life; the reading loop resynchronises on the header block ID of DIF sequence 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "DvAudioExtractor.h"
#include "DvFrameSync.h"
#include "RawSplitter.h"

namespace UMC {

class RawDVSplitter : public RawSplitter {
    UMC_CLASS_IDENTITY(RawDVSplitter, RawSplitter)
public:
    explicit RawDVSplitter(plat::Clock& clock = plat::systemClock());
    ~RawDVSplitter() override;

    // Layout found at Init (0 before and after Close).
    uint32_t FrameSize() const { return m_uiFrameSize; }
    uint32_t FrameDurationUs() const { return m_uiFrameDuration; }
    int32_t AudioSampleRate() const { return m_AudioSampleRate; }
    int32_t AudioQuantisation() const { return m_AudioQuantisation; }
    // Where the reading thread starts: the window in which the first frame was found.
    uint64_t CursorPosition() const { return m_cursor.Position(); }

protected:
    SystemStreamType SystemType() const override { return RAW_DV_STREAM; }
    Status DiscoverLayout(StreamDescription* description) override;
    uint32_t VideoTrackType() const override { return TRACK_DVSD; }
    void FillVideoInfo(VideoStreamInfo& info) const override;
    void FillAudioInfo(AudioStreamInfo& info) const override;
    // Without a playable audio format the sound track is left unselected.
    bool HasSound() const override { return m_AudioSampleRate > 0; }
    bool PrepareReading() override;
    void FinishReading() override;
    RoundResult ReadRound(MediaData* video, MediaData* audio) override;
    void ClearLayout() override;

private:
    Status FindFrameSync();
    void TakeLayout(const DvFrameStart& start);
    // Peeks and reads one frame into m_frame under the reader lock; false when the round has none.
    bool ReadFrame(bool& sourceEnded);
    // With only one frame's bytes in a pushed stream: that frame when it is whole.
    bool ReadLoneFrame();
    // Consumes the bytes before the next frame header found in the peeked bytes; false when none.
    bool SkipToResync(std::span<const uint8_t> peeked);

    uint32_t m_uiFrameDuration = 0;  // microseconds
    uint32_t m_nTracks = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_b625_50 = 0;
    uint32_t m_uiFrameSize = 0;
    uint32_t m_uiChannels = 0;  // 2 at 50 Mb/s
    int32_t m_AudioSampleRate = 0;
    int32_t m_AudioQuantisation = 0;
    uint8_t m_StereoMode = 0;
    uint8_t m_ChannelsPerBlock = 0;
    uint8_t m_AudioMode = 0;

    // The reading thread's work (PrepareReading to FinishReading).
    std::vector<uint8_t> m_frame;  // a frame and the next frame's header block ID
    DvAudioExtractor m_audio;
    uint64_t m_frameCounter = 0;
};

}  // namespace UMC
