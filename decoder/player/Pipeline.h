// The player's built pipeline: the reader and the splitter over it, the audio decoder and render,
// the video decoder, its converter and render, the pause event and what the splitter told of the
// tracks. The player builds it part by part; TearDown is the one place that takes it down, safe
// at any stage of a build and twice.
//
// Threads: built and torn down under the player mutex; the player's threads read it between
// Start and Stop (the sync thread may put its own clock into `audioRender`); the monitor thread
// reads `audioRender` while the player mutex is held by try-lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "AudioRender.h"
#include "BaseCodec.h"
#include "DataReader.h"
#include "DualThreadedCodec.h"
#include "Event.h"
#include "MediaBuffer.h"
#include "Splitter.h"
#include "TimedColorConverter.h"
#include "VideoDecoder.h"
#include "VideoRender.h"

namespace player {

// Whether the splitter of a system type takes the invalid-break flag (the live kinds: a splitter
// waiting for live data gives up).
bool TakesInvalidBreak(int32_t systemType);

class Pipeline {
public:
    Pipeline() = default;
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Takes the selected video and audio tracks (the last of each kind) out of the splitter's info.
    void FindTracks(UMC::SplitterInfo& info);
    void DisableTrack(uint32_t track);
    // Whether the pipeline has pictures to show (a video track, its decoder and its render).
    bool PlaysPictures() const { return videoRender && videoDecoder && hasVideoTrack; }

    // Everything built goes. A reader or splitter waiting for live data is told to give up first
    // (the splitters of `systemType` that take the flag); then `endUsers` ends what still uses the
    // parts (the player's threads), and the parts are stopped and deleted, users before what they
    // use. The pause event stays for the next build.
    void TearDown(int32_t systemType, const std::function<void()>& endUsers = {});

    std::unique_ptr<UMC::DataReader> reader;
    std::unique_ptr<UMC::Splitter> splitter;
    std::unique_ptr<UMC::VideoRender> videoRender;
    std::unique_ptr<UMC::VideoDecoder> videoDecoder;
    std::unique_ptr<TimedColorConverter> converter;
    std::unique_ptr<UMC::BaseCodec> audioCodec;
    std::unique_ptr<UMC::DualThreadedCodec> audioDecoder;
    std::unique_ptr<UMC::MediaBuffer> audioBuffer;
    // Owned; the sync thread may put its own clock here while the monitor thread reads it.
    std::atomic<UMC::AudioRender*> audioRender{nullptr};
    std::unique_ptr<plat::Event> pauseEvent;

    UMC::AudioStreamInfo* audioInfo = nullptr;  // splitter-owned
    UMC::VideoStreamInfo* videoInfo = nullptr;  // splitter-owned
    UMC::MediaData* audioRecord = nullptr;      // splitter-owned first data of the track
    UMC::MediaData* videoRecord = nullptr;
    uint32_t audioTrack = 0;
    uint32_t videoTrack = 0;
    uint32_t trackCount = 0;
    bool hasAudioTrack = false;
    bool hasVideoTrack = false;
    int32_t baseSampleRate = 0;  // the sound's rate as the stream gives it (before any speed)
    double frameRate = 1.0;
    bool syncToAudio = true;
    // A live start's first presentation time to show (LiveShowFrom); negative: from the first.
    double showFrom = -1.0;
};

}  // namespace player
