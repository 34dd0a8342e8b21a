// The player's video thread. Every wait in it is short or interruptible and every retry loop
// watches the stop flag, so a stop always gets it back.
#include "VideoDecodeLoop.h"

#include <cstring>
#include <new>

#include "DecoderEvent.h"
#include "LiveShowFrom.h"
#include "SampleFetch.h"

namespace player {
namespace {

constexpr size_t kMinFeedBytes = 4;     // a rest this small is not fed to the decoder again
constexpr uint32_t kIdleWaitMs = 50;    // a video thread without a render waits for the stop
constexpr uint32_t kRenderRetryMs = 5;  // after a render buffer that could not be had at all

}  // namespace

VideoDecodeLoop::VideoDecodeLoop(const ThreadContext& context, const Settings& settings)
    : PlayerLoop(context),
      m_bStreamMode(settings.streamMode),
      m_pfnImageBits(settings.imageBits),
      m_PictureWidth(settings.pictureWidth),
      m_PictureHeight(settings.pictureHeight),
      m_StreamChanged(settings.streamChanged) {}

UMC::Status VideoDecodeLoop::FetchVideo(plat::WorkerThread& self, UMC::MediaData& input) {
    if (!m_DrySince) m_DrySince = m_Clock.milliseconds();
    const uint32_t firstTry = *m_DrySince;
    UMC::Status status;
    uint32_t emptyRun = 0;
    for (;;) {
        // Read before the take: a rise counted here comes after the source's last frames reached
        // the track, so a take that still finds none has had them all.
        const uint32_t quiet = m_Pipeline.splitter->GetQuietCount();
        status = m_Pipeline.splitter->GetNextData(&input, m_Pipeline.videoTrack);
        if (!NoData(status, input) || Stopping()) break;
        // The live source stopped sending: the pictures the decoder holds back come out now, not
        // at blue back (only then: a drain ends the decoder's chain of reference pictures).
        if (quiet != m_uiQuietSeen) {
            m_uiQuietSeen = quiet;
            return UMC::UMC_LIVE_RETRY;
        }
        // No data for a while: the preview goes black and silent until data comes again, once
        // the pictures the decoder still holds are out (a live stream that stopped shows its last).
        if (!GetBlueBack() && m_Clock.milliseconds() - firstTry > kBlueBackAfterMs) {
            m_DrySince.reset();
            return UMC::UMC_ERR_TIMEOUT;
        }
        if (!WaitBeforeRetry(status, emptyRun)) continue;
        // As the audio thread: the splitter's news of a picture ends the wait; a splitter without
        // news is asked again after a short pause.
        if (m_Pipeline.splitter->WaitForSample(m_Pipeline.videoTrack, kVideoSampleWaitMs) ==
            UMC::UMC_ERR_NOT_IMPLEMENTED)
            self.waitForStop(kNoNewsRetryMs);
    }
    m_DrySince.reset();
    if (NoData(status, input)) return UMC::UMC_ERR_NOT_ENOUGH_DATA;  // stopped while waiting
    if (status == UMC::UMC_OK && GetBlueBack()) SetBlueBack(false);
    return status;
}

UMC::Status VideoDecodeLoop::DecodePicture(plat::WorkerThread& self, UMC::MediaData& input,
                                           UMC::VideoData& picture, VideoSource& source,
                                           UMC::Status& lastDecode, double& decodeSeconds) {
    UMC::Status status = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    do {
        const bool feedAgain = source != VideoSource::Flowing ||
                               (input.GetDataPointer() && input.GetDataSize() > kMinFeedBytes &&
                                lastDecode != UMC::UMC_ERR_NOT_ENOUGH_DATA);
        if (!feedAgain) {
            const UMC::Status fetched = FetchVideo(self, input);
            if (fetched == UMC::UMC_ERR_END_OF_STREAM) {
                source = VideoSource::Ended;
            } else if (fetched == UMC::UMC_ERR_TIMEOUT) {
                source = VideoSource::Quiet;
            } else if (fetched == UMC::UMC_LIVE_RETRY) {
                source = VideoSource::Halted;
            } else if (fetched != UMC::UMC_OK) {
                return fetched;  // nothing to decode this time
            }
        }
        const int64_t start = m_Clock.nanoseconds();
        if (source != VideoSource::Flowing) {
            // The pictures the decoder still holds come out; then the video has ended, or, for a
            // quiet source, blue back goes on (a stopped one waits for its time) and the decoder
            // takes the next data afresh.
            status = m_Pipeline.videoDecoder->GetFrame(nullptr, &picture, -1);
            decodeSeconds += Seconds(m_Clock.nanoseconds() - start);
            lastDecode = status;
            if (status == UMC::UMC_OK) return status;
            if (source == VideoSource::Ended) return UMC::UMC_ERR_END_OF_STREAM;
            if (source == VideoSource::Quiet) SetBlueBack(true);
            source = VideoSource::Flowing;
            return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        }
        picture.SetTime(input.GetTime());
        status = m_Pipeline.videoDecoder->GetFrame(&input, &picture, -1);
        decodeSeconds += Seconds(m_Clock.nanoseconds() - start);
        lastDecode = status;
        if (status == UMC::UMC_ERR_FAILED) PostEvent(DECN_DECODE_ERROR);
        // UMC_ERR_CALL_AGAIN: the decoder handed out a picture first and takes the same input at
        // once on the next call; nothing is waited for.
    } while ((status == UMC::UMC_ERR_CALL_AGAIN || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) && !Stopping());
    return status;
}

void VideoDecodeLoop::DeliverImageBits(ImageBitsCallBackFunc callback, const UMC::VideoData& picture,
                                       int64_t frameIndex) {
    if (!callback) return;
    const int32_t width = m_PictureWidth.load();
    const int32_t height = m_PictureHeight.load();
    constexpr int32_t kRgb32Bytes = 4;
    // Only a picture of exactly the stream's size in four bytes a pixel can be handed out.
    if (picture.GetColorFormat() != UMC::RGB32 || picture.GetWidth() != width ||
        picture.GetHeight() != height || width <= 0 || height <= 0 || !picture.GetPlanePointer(0))
        return;
    const size_t row = static_cast<size_t>(width) * kRgb32Bytes;
    const size_t size = row * static_cast<size_t>(height);
    auto* frame = new (std::nothrow) ImageBitsFrame{};
    if (!frame) return;
    frame->Bits = new (std::nothrow) uint8_t[size];
    if (!frame->Bits) {
        delete frame;
        return;
    }
    const UMC::VideoData::Plane& plane = picture.GetPlane(0);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(frame->Bits + static_cast<size_t>(y) * row,
                    plane.pPlane + static_cast<size_t>(y) * plane.nPitch, row);
    frame->Width = width;
    frame->Height = height;
    frame->Size = static_cast<int32_t>(size);
    frame->FrameIndex = frameIndex;
    frame->TickCount = m_Clock.milliseconds();
    frame->Reserved = nullptr;
    callback(frame);
}

bool VideoDecodeLoop::PictureSizeChanged(UMC::VideoDecoderParams& first) {
    UMC::VideoDecoderParams now;
    if (m_Pipeline.videoDecoder->GetInfo(&now) != UMC::UMC_OK || now.m_info.Width <= 0 ||
        now.m_info.Height <= 0)
        return false;
    if (first.m_info.Width <= 0 || first.m_info.Height <= 0) {
        first.m_info = now.m_info;
        return false;
    }
    return now.m_info.Width != first.m_info.Width || now.m_info.Height != first.m_info.Height;
}

void VideoDecodeLoop::Run(plat::WorkerThread& self) {
    UMC::VideoRender* render = m_Pipeline.videoRender.get();
    if (!m_Pipeline.PlaysPictures()) {
        // Nothing to show (a stream without pictures): wait for the stop instead of polling.
        while (!Stopping()) self.waitForStop(kIdleWaitMs);
        PostEvent(DECN_VIDEO_ENDED);
        Announce(m_Flags.videoDone, true);
        return;
    }
    UMC::VideoData picture;
    UMC::MediaData input;
    Announce(m_Flags.videoReady, true);
    bool first = true;
    bool held = false;
    VideoSource source = VideoSource::Flowing;
    UMC::Status lastDecode = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    int64_t frameIndex = 0;
    UMC::VideoDecoderParams firstSize;
    firstSize.m_info.Width = firstSize.m_info.Height = 0;
    LiveShowFrom showFrom(m_Pipeline.showFrom);
    m_uiQuietSeen = m_Pipeline.splitter->GetQuietCount();
    m_DrySince.reset();
    while (!Stopping()) {
        if (!held) {
            const UMC::Status locked = render->LockInputBuffer(&picture);
            if (locked != UMC::UMC_OK) {
                // A render that had no free buffer within its wait is only busy (a paused preview
                // keeps its buffers); anything else is a failure the program hears of.
                if (locked != UMC::UMC_ERR_TIMEOUT) {
                    PostEvent(DECN_VIDEO_RENDER_FAILED);
                    self.waitForStop(kRenderRetryMs);
                }
                continue;
            }
            held = true;
            if (first) PostEvent(DECN_VIDEO_STARTED);
            first = false;
        }
        double decodeSeconds = 0.0;
        // Read once per picture: a picture handed out must have been converted when decoded.
        const ImageBitsCallBackFunc imageBits = m_pfnImageBits.load();
        if (m_Pipeline.converter) m_Pipeline.converter->AllowDeferring(imageBits == nullptr);
        const UMC::Status decoded = DecodePicture(self, input, picture, source, lastDecode, decodeSeconds);
        if (Stopping()) break;
        // The render and its buffers are of the first size: pictures of another cannot be shown
        // until the pipeline is built for them (the decoder object does so for a live stream).
        if (GetStreamMode() && !m_StreamChanged.IsMarked() && PictureSizeChanged(firstSize))
            m_StreamChanged.Mark();
        if (decoded != UMC::UMC_OK) {
            if (source == VideoSource::Ended) {
                // The decoder has given every picture. The held buffer goes behind them as the end
                // mark, so the sync thread shows them and then sees the video end; the render is
                // not stopped (a stopped render would drop them) until the player stops.
                picture.SetTime(-1.0);
                (void)picture.SetDataSize(0);
                render->UnLockInputBuffer(&picture, UMC::UMC_OK);
                held = false;
                m_Flags.videoEnded.store(true);
                while (!Stopping()) self.waitForStop(kIdleWaitMs);
            }
            continue;  // the buffer stays held for the next picture
        }
        // Before a live start's first time to show: the buffer takes the next picture.
        if (showFrom.Drops(picture.GetTime())) continue;
        DeliverImageBits(imageBits, picture, frameIndex);
        const double conversion = m_Pipeline.converter ? m_Pipeline.converter->ConversionSeconds() : 0.0;
        UpdateStat([&](PlayerStat& s) {
            ++s.DecodedFrames;
            s.DecodeTime += decodeSeconds;
            s.ConversionTime = conversion;
            s.DecodeRate = s.DecodeTime > 0.0 ? s.DecodedFrames / s.DecodeTime : 0.0;
            s.ConversionRate = conversion > 0.0 ? s.DecodedFrames / conversion : 0.0;
        });
        if (render->UnLockInputBuffer(&picture, UMC::UMC_OK) == UMC::UMC_OK) held = false;
        ++frameIndex;
        Announce(m_Flags.videoReady, true);
    }
    PostEvent(DECN_VIDEO_ENDED);
    if (held) {
        // The buffer goes back as the end of the pictures.
        picture.SetTime(-1.0);
        (void)picture.SetDataSize(0);
        render->UnLockInputBuffer(&picture, UMC::UMC_ERR_END_OF_STREAM);
        Announce(m_Flags.videoReady, true);
    }
    render->Stop();
    render->HideSurface();
    Announce(m_Flags.videoReady, false);
    Announce(m_Flags.videoDone, true);
}

}  // namespace player
