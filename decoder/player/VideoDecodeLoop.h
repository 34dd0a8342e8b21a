// The player's video thread: decodes the video track's pictures into the video render's frame
// ring, hands each to the image-bits callback when one is set, switches blue back when the source
// falls quiet and marks a live stream whose pictures changed their size.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "Callbacks.h"
#include "PlayerLoop.h"
#include "StructureChange.h"
#include "WorkerThread.h"

namespace player {

class VideoDecodeLoop : private PlayerLoop {
public:
    // The splitter's news of a picture ends a wait for one; this bounds it (and a stop's wait).
    static constexpr uint32_t kVideoSampleWaitMs = 20;

    // What the video thread reads of the player's settings while it runs.
    struct Settings {
        const std::atomic<bool>& streamMode;
        const std::atomic<ImageBitsCallBackFunc>& imageBits;
        const std::atomic<int32_t>& pictureWidth;
        const std::atomic<int32_t>& pictureHeight;
        UMC::StructureChange& streamChanged;  // marked here when the pictures change their size
    };

    VideoDecodeLoop(const ThreadContext& context, const Settings& settings);
    void Run(plat::WorkerThread& self);

private:
    // Where the video thread's source stands: data comes; the live source stopped sending, as the
    // splitter tells (the pictures the decoder holds are drained at once, blue back keeps its time);
    // no data came for the blue-back time (the pictures are drained, then blue back goes on); the
    // source has ended.
    enum class VideoSource { Flowing, Halted, Quiet, Ended };
    // One decode attempt of the video thread into `picture`; the decoder's status.
    UMC::Status DecodePicture(plat::WorkerThread& self, UMC::MediaData& input, UMC::VideoData& picture,
                              VideoSource& source, UMC::Status& lastDecode, double& decodeSeconds);
    // The next video sample; UMC_ERR_TIMEOUT when none came for the blue-back time while blue back
    // was off; UMC_LIVE_RETRY when the splitter told that the live source stopped sending while
    // the track was empty.
    UMC::Status FetchVideo(plat::WorkerThread& self, UMC::MediaData& input);
    void DeliverImageBits(ImageBitsCallBackFunc callback, const UMC::VideoData& picture, int64_t frameIndex);
    // Whether the decoder's pictures now have another size than `first` (taken from the first
    // picture when it is still 0 x 0).
    bool PictureSizeChanged(UMC::VideoDecoderParams& first);
    bool GetStreamMode() const { return m_bStreamMode.load(); }

    const std::atomic<bool>& m_bStreamMode;
    const std::atomic<ImageBitsCallBackFunc>& m_pfnImageBits;
    const std::atomic<int32_t>& m_PictureWidth;
    const std::atomic<int32_t>& m_PictureHeight;
    UMC::StructureChange& m_StreamChanged;
    // The splitter's quiet count last acted on.
    uint32_t m_uiQuietSeen = 0;
    // Since when (clock ms) no video data came; kept across a drain for a stopped source, so blue
    // back still goes on after its time without data.
    std::optional<uint32_t> m_DrySince;
};

}  // namespace player
