// The player's three threads: the video thread decodes pictures into the video render's frame
// ring, the sync thread shows each at its time against the audio clock (or a null render kept as
// clock), the audio thread decodes sound into the audio render and queues time-aligned peaks.
// Every wait in them is short or interruptible and every retry loop watches the stop flag, so
// Stop always gets them back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "AVSync.h"
#include "DecoderEvent.h"
#include "NULLAudioRender.h"
#include "PlayerTiming.h"

namespace {

constexpr size_t kMinFeedBytes = 4;     // a rest this small is not fed to the decoder again
constexpr uint32_t kDataRetryMs = 5;    // between fetches of video data that is not there yet
constexpr uint32_t kIdleWaitMs = 50;    // a video thread without a render waits for the stop
constexpr uint32_t kRenderRetryMs = 5;  // after a render buffer that could not be had at all
constexpr uint32_t kAudioBufferRetryMs = 1;
constexpr uint32_t kLastBufferRetryMs = 5;
constexpr uint32_t kReadyPollMs = 1;
constexpr double kResyncSeconds = 1.0;
constexpr double kLateFrameFraction = 0.7;

// A raw splitter commits an empty sample for each round that found nothing in the source: that is
// no data, for the blue-back timer as for the retries.
bool NoData(UMC::Status fetched, const UMC::MediaData& sample) {
    return fetched == UMC::UMC_ERR_NOT_ENOUGH_DATA || (fetched == UMC::UMC_OK && sample.GetDataSize() == 0);
}

// An idle raw splitter fills its sample buffer with empty samples, which then wait ahead of new
// data: up to this many in a row are skipped at once, and only a longer run (the source is idle)
// makes a thread wait between its tries.
constexpr uint32_t kEmptySamplesSkippedAtOnce = 32;

// Whether a fetch loop waits before its next try after a fetch that brought no data.
bool WaitBeforeRetry(UMC::Status fetched, uint32_t& emptyRun) {
    return fetched != UMC::UMC_OK || ++emptyRun > kEmptySamplesSkippedAtOnce;
}

double PieceSeconds(const UMC::AudioData& piece) {
    const UMC::AudioStreamInfo& f = piece.m_info;
    return player::PcmSeconds(piece.GetDataSize(), f.Channels, f.BitsPerSample, f.SamplesPerSec);
}

}  // namespace

// ---- video thread ---------------------------------------------------------------------------

UMC::Status AVSync::FetchVideo(plat::WorkerThread& self, UMC::MediaData& input) {
    const uint32_t firstTry = m_Clock.milliseconds();
    UMC::Status status;
    uint32_t emptyRun = 0;
    while (NoData(status = m_Pipeline.splitter->GetNextData(&input, m_Pipeline.videoTrack), input) &&
           !Stopping()) {
        // No data for a while: the preview goes black and silent until data comes again, once
        // the pictures the decoder still holds are out (a live stream that stopped shows its last).
        if (!GetBlueBack() && m_Clock.milliseconds() - firstTry > kBlueBackAfterMs)
            return UMC::UMC_ERR_TIMEOUT;
        if (!WaitBeforeRetry(status, emptyRun)) continue;
        // As the audio thread: the splitter's news of a picture ends the wait; a splitter without
        // news is asked again after a short pause.
        if (m_Pipeline.splitter->WaitForSample(m_Pipeline.videoTrack, kVideoSampleWaitMs) ==
            UMC::UMC_ERR_NOT_IMPLEMENTED)
            self.waitForStop(kDataRetryMs);
    }
    if (NoData(status, input)) return UMC::UMC_ERR_NOT_ENOUGH_DATA;  // stopped while waiting
    if (status == UMC::UMC_OK && GetBlueBack()) SetBlueBack(false);
    return status;
}

UMC::Status AVSync::DecodePicture(plat::WorkerThread& self, UMC::MediaData& input, UMC::VideoData& picture,
                                  VideoSource& source, UMC::Status& lastDecode, double& decodeSeconds) {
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
            } else if (fetched != UMC::UMC_OK) {
                return fetched;  // nothing to decode this time
            }
        }
        const int64_t start = m_Clock.nanoseconds();
        if (source != VideoSource::Flowing) {
            // The pictures the decoder still holds come out; then the video has ended, or, for a
            // quiet source, blue back goes on and the decoder takes the next data afresh.
            status = m_Pipeline.videoDecoder->GetFrame(nullptr, &picture, -1);
            decodeSeconds += Seconds(m_Clock.nanoseconds() - start);
            lastDecode = status;
            if (status == UMC::UMC_OK) return status;
            if (source == VideoSource::Ended) return UMC::UMC_ERR_END_OF_STREAM;
            source = VideoSource::Flowing;
            SetBlueBack(true);
            return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        }
        picture.SetTime(input.GetTime());
        status = m_Pipeline.videoDecoder->GetFrame(&input, &picture, -1);
        decodeSeconds += Seconds(m_Clock.nanoseconds() - start);
        lastDecode = status;
        if (status == UMC::UMC_ERR_FAILED) PostEvent(DECN_DECODE_ERROR);
        // Only a decoder working on another thread makes progress while this one waits.
        if (status == UMC::UMC_ERR_CALL_AGAIN) std::this_thread::yield();
    } while ((status == UMC::UMC_ERR_CALL_AGAIN || status == UMC::UMC_ERR_NOT_ENOUGH_DATA) && !Stopping());
    return status;
}

void AVSync::DeliverImageBits(ImageBitsCallBackFunc callback, const UMC::VideoData& picture,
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

bool AVSync::PictureSizeChanged(UMC::VideoDecoderParams& first) {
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

void AVSync::VideoDecodeThread(plat::WorkerThread& self) {
    UMC::VideoRender* render = m_Pipeline.videoRender.get();
    if (!m_Pipeline.PlaysPictures()) {
        // Nothing to show (a stream without pictures): wait for the stop instead of polling.
        while (!Stopping()) self.waitForStop(kIdleWaitMs);
        PostEvent(DECN_VIDEO_ENDED);
        m_bVideoDone.store(true);
        return;
    }
    UMC::VideoData picture;
    UMC::MediaData input;
    m_bVideoReady.store(true);
    bool first = true;
    bool held = false;
    VideoSource source = VideoSource::Flowing;
    UMC::Status lastDecode = UMC::UMC_ERR_NOT_ENOUGH_DATA;
    int64_t frameIndex = 0;
    UMC::VideoDecoderParams firstSize;
    firstSize.m_info.Width = firstSize.m_info.Height = 0;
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
                m_bVideoEnded.store(true);
                while (!Stopping()) self.waitForStop(kIdleWaitMs);
            }
            continue;  // the buffer stays held for the next picture
        }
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
        m_bVideoReady.store(true);
    }
    PostEvent(DECN_VIDEO_ENDED);
    if (held) {
        // The buffer goes back as the end of the pictures.
        picture.SetTime(-1.0);
        (void)picture.SetDataSize(0);
        render->UnLockInputBuffer(&picture, UMC::UMC_ERR_END_OF_STREAM);
        m_bVideoReady.store(true);
    }
    render->Stop();
    render->HideSurface();
    m_bVideoReady.store(false);
    m_bVideoDone.store(true);
}

// ---- sync and render thread -----------------------------------------------------------------

double AVSync::AudioClock(UMC::AudioRender& render) {
    const double time = render.GetTime();
    if (time == -1.0) return -1.0;
    return time + render.GetDelay();
}

void AVSync::SyncRenderThread(plat::WorkerThread& self) {
    UMC::VideoRender* video = m_Pipeline.videoRender.get();
    bool noAudio = m_Pipeline.audioRender.load() == nullptr;
    bool videoEnded = video == nullptr;
    bool ownClock = false;
    player::RenderTimeAverage renderTimes;
    player::LateFrameCounter late;
    m_bSyncRunning.store(true);
    // A thread that has already ended (a short source) is as good as ready.
    auto ready = [this, video] {
        const bool pictures = !video || m_bVideoReady.load() || m_bVideoDone.load();
        const bool sound = !m_Pipeline.audioRender.load() || m_bAudioReady.load() || m_bAudioDone.load();
        return pictures && sound;
    };
    while (!Stopping() && !ready()) self.waitForStop(kReadyPollMs);

    double previousVideoTime = 0.0;
    int64_t previousRenderNs = 0;
    UMC::Status status = UMC::UMC_OK;
    for (uint32_t round = 0; !(noAudio && videoEnded) && !Stopping(); ++round) {
        const uint64_t primary =
            m_Pipeline.reader ? m_Pipeline.reader->GetAvailable(UMC::PRIMARY_CHANNEL) : 0;
        const uint64_t secondary = m_Pipeline.reader && m_bSeparateAudio.load()
                                       ? m_Pipeline.reader->GetAvailable(UMC::SECONDARY_CHANNEL)
                                       : 0;
        // The video track carries the stream's bulk: DV's whole frames, the pictures of a transport
        // stream. The sound, cut from the same bytes or far smaller, is left out.
        const uint64_t queued =
            m_Pipeline.hasVideoTrack ? m_Pipeline.splitter->GetQueuedBytes(m_Pipeline.videoTrack) : 0;
        UpdateStat([&](PlayerStat& s) {
            s.BufferedPrimary = primary;
            s.BufferedSecondary = secondary;
            s.QueuedPrimary = queued;
            s.FrameNumber = s.SkippedFrames + round;
        });

        double videoTime = -1.0;
        if (!videoEnded) {
            UMC::Status got;
            while ((got = video->GetRenderFrame(&videoTime)) == UMC::UMC_ERR_TIMEOUT && !Stopping())
                self.waitForStop(kRenderFrameRetryMs);
            if (got != UMC::UMC_OK || videoTime == -1.0) videoEnded = true;
            if (round == 0) previousVideoTime = videoTime;
            UpdateStat([&](PlayerStat& s) { s.VideoTime = videoTime; });
        }
        if (Stopping()) break;

        if (m_Pipeline.syncToAudio && !ownClock && !m_Pipeline.audioRender.load() && !videoEnded) {
            // A stream without sound: a null render started at the first picture's time is the clock.
            UMC::AudioRender* clock = m_pFactories->CreateClockRender(videoTime, m_Clock);
            if (!clock) {
                m_bStop.store(true);
                status = UMC::UMC_ERR_ALLOC;
                break;
            }
            m_Pipeline.audioRender.store(clock);
            clock->Pause(false);
            m_bAudioReady.store(true);
            ownClock = true;
        }
        const double target = videoTime - renderTimes.Mean();
        UMC::AudioRender* audio = m_Pipeline.audioRender.load();
        double audioTime = 0.0;
        if (audio && (!noAudio || ownClock)) {
            audioTime = AudioClock(*audio);
            if (!videoEnded && m_Pipeline.syncToAudio) {
                if (std::fabs(previousVideoTime - target) > kResyncSeconds &&
                    std::fabs(audioTime - target) > kResyncSeconds) {
                    if (ownClock) {
                        // A jump in the pictures' times: the own clock starts again at the picture.
                        UMC::NULLAudioRenderParams restart(videoTime);
                        audio->SetParams(&restart, 0);
                        audio->Pause(false);
                    } else {
                        for (int32_t i = 0; i < kWaitRounds && audioTime > 0.0 &&
                                            std::fabs(audioTime - target) > kResyncSeconds && !Stopping();
                             ++i) {
                            self.waitForStop(kRenderFrameRetryMs);
                            audioTime = audio->GetTime();
                        }
                    }
                }
                if (GetVSMode()) {
                    video->ShowLastFrame();
                } else if (target > audioTime) {
                    late.OnTime();
                    (void)m_Pipeline.videoDecoder->ResetSkipCount();
                    const double before = audioTime;
                    // The picture's time is waited for in one wait where it can be, not in 1 ms naps:
                    // the waits together stay within the rounds' millisecond each.
                    int64_t budgetMs = kWaitRounds;
                    for (int32_t i = 0;
                         i < kWaitRounds && target > audioTime && audioTime >= before && !Stopping(); ++i) {
                        const int64_t aheadMs = static_cast<int64_t>((target - audioTime) * 1000.0);
                        const int64_t waitMs = std::min(aheadMs, budgetMs);
                        // Less than a millisecond early is on time: the picture is shown now.
                        if (waitMs < 1) break;
                        self.waitForStop(static_cast<uint32_t>(waitMs));
                        budgetMs -= waitMs;
                        audioTime = AudioClock(*audio);
                        if (m_bPaused.load()) video->ShowLastFrame();
                    }
                } else if (m_Pipeline.frameRate > 0.0 &&
                           audioTime - target > kLateFrameFraction / m_Pipeline.frameRate) {
                    // Late for several rounds in a row: the decoder drops one picture (a decoder
                    // that cannot skip answers "not implemented", which is no failure).
                    if (late.Late()) (void)m_Pipeline.videoDecoder->SkipVideoFrame(1);
                }
            }
            if (audioTime == -1.0) noAudio = true;
        }
        previousVideoTime = videoTime;
        if (status != UMC::UMC_OK) break;

        if (!videoEnded) {
            const int64_t start = m_Clock.nanoseconds();
            const UMC::Status rendered = video->RenderFrame();
            const int64_t end = m_Clock.nanoseconds();
            if (rendered != UMC::UMC_OK) break;
            renderTimes.Add(Seconds(end - start));
            const uint32_t skipped =
                m_Pipeline.videoDecoder ? m_Pipeline.videoDecoder->GetNumOfSkippedFrames() : 0;
            UpdateStat([&](PlayerStat& s) {
                ++s.RenderedFrames;
                s.SkippedFrames = skipped;
                s.FrameNumber = skipped + round;
                if (s.FrameNumber > 1 && previousRenderNs != 0) {
                    s.RenderIntervalSum += Seconds(end - previousRenderNs);
                    if (s.RenderIntervalSum > 0.0) s.RenderRate = (s.FrameNumber - 1) / s.RenderIntervalSum;
                }
            });
            previousRenderNs = end;
        }
        if (plat::Event* pause = m_Pipeline.pauseEvent.get()) {
            while (!pause->wait(kPauseWaitMs) && !Stopping())
                if (video) video->ShowLastFrame();
        }
    }
    m_bSyncRunning.store(false);
}

// ---- audio thread ---------------------------------------------------------------------------

bool AVSync::LockAudioRenderBuffer(plat::WorkerThread& self, UMC::AudioRender& render, UMC::AudioData& buffer,
                                   uint32_t retryMs) {
    UMC::Status status;
    while ((status = render.LockInputBuffer(&buffer)) == UMC::UMC_ERR_NOT_ENOUGH_BUFFER) {
        if (Stopping()) return false;
        self.waitForStop(retryMs);
    }
    if (status != UMC::UMC_OK) return false;
    if (!Stopping()) return true;
    (void)buffer.SetDataSize(0);
    render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
    return false;
}

void AVSync::QueuePeaks(UMC::AudioRender& render, const UMC::AudioData& buffer, double bufferTime) {
    const player::LevelPeaks peaks = player::PeaksOf(buffer.GetDataPointer(), buffer.GetDataSize());
    const double heard = render.GetTime();
    if (heard > 0.0) {
        m_AudioDelay.store(render.GetDelay() + (bufferTime - heard) + m_UserOffset.load());
        std::lock_guard lock(m_PeakLock);
        if (!m_Peaks.empty() && bufferTime < m_Peaks.back().time) {
            // The sound's time went back (a looping tape, a new recording on the tape): the peaks
            // queued before can no longer be matched with the clock and would hold the queue up
            // for good. They are being played now: they go to the meter at once.
            uint16_t left = 0, right = 0;
            for (const PeakRecord& queued : m_Peaks) {
                left = std::max(left, queued.left);
                right = std::max(right, queued.right);
            }
            m_Peaks.clear();
            UpdateStat([&](PlayerStat& s) {
                s.LeftPeak = std::max(s.LeftPeak, left);
                s.RightPeak = std::max(s.RightPeak, right);
            });
        }
        m_Peaks.push_back({peaks.left, peaks.right, bufferTime});
        UpdateStat([](PlayerStat& s) { s.LevelUpdated = 1; });
    }
}

void AVSync::ReleasePeaks(double bufferTime) {
    std::lock_guard lock(m_PeakLock);
    if (!m_Peaks.empty() && m_Peaks.front().time + m_AudioDelay.load() < bufferTime) {
        // The peak is being heard now: it goes to the meter.
        const PeakRecord head = m_Peaks.front();
        m_Peaks.pop_front();
        UpdateStat([&](PlayerStat& s) {
            s.LeftPeak = std::max(s.LeftPeak, head.left);
            s.RightPeak = std::max(s.RightPeak, head.right);
        });
        return;
    }
    if (!m_bPeakFlush.load()) return;
    while (!m_Peaks.empty() && m_Peaks.front().time > bufferTime) m_Peaks.pop_front();
    m_bPeakFlush.store(false);
}

bool AVSync::PlayChunk(plat::WorkerThread& self, UMC::MediaData& chunk, bool endOfStream, int32_t chunkMs,
                       uint32_t fetchedMs, double& handedSeconds, UMC::Status& ended) {
    UMC::AudioRender& render = *m_Pipeline.audioRender.load();
    const UMC::AudioStreamInfo& info = m_AudioFormat;
    const uint8_t* bytes = chunk.GetDataPointer();
    const size_t total = bytes ? chunk.GetDataSize() : 0;
    double chunkStart = 0.0, chunkEnd = 0.0;
    chunk.GetTime(chunkStart, chunkEnd);
    const size_t frameBytes =
        info.Channels > 0 && info.BitsPerSample >= 8
            ? static_cast<size_t>(info.Channels) * static_cast<size_t>(info.BitsPerSample / 8)
            : 0;
    if (chunkEnd < chunkStart && frameBytes > 0 && info.SamplesPerSec > 0)
        chunkEnd = chunkStart + static_cast<double>(total / frameBytes) / info.SamplesPerSec;
    auto timeAt = [&](size_t offset) {
        return total == 0 ? chunkStart
                          : chunkStart + (chunkEnd - chunkStart) * static_cast<double>(offset) / total;
    };

    size_t offset = 0;
    bool passDone = false;
    do {
        if (m_Pipeline.audioDecoder) {
            UMC::MediaData in;
            const UMC::Status locked = m_Pipeline.audioDecoder->LockInputBuffer(&in);
            if (locked == UMC::UMC_OK) {
                const size_t n = std::min(total - offset, in.GetBufferSize());
                if (n > 0) std::memcpy(in.GetDataPointer(), bytes + offset, n);
                (void)in.SetDataSize(n);
                in.SetTime(chunkStart);
                offset += n;
                m_Pipeline.audioDecoder->UnLockInputBuffer(
                    &in, endOfStream && offset == total ? UMC::UMC_ERR_END_OF_STREAM : UMC::UMC_OK);
            } else if (locked != UMC::UMC_ERR_NOT_ENOUGH_BUFFER) {
                ended = locked;
                return false;
            }
        }
        // Fill render buffers until the decoder wants input, or the chunk's bytes are all given.
        for (;;) {
            if (!m_Pipeline.audioDecoder && offset >= total) break;
            UMC::AudioData buffer;
            if (!LockAudioRenderBuffer(self, render, buffer, kAudioBufferRetryMs)) return false;
            double bufferTime = 0.0;
            if (!m_Pipeline.audioDecoder) {
                size_t n = std::min(total - offset, buffer.GetBufferSize());
                if (frameBytes > 0 && n < total - offset) n -= n % frameBytes;
                if (n == 0) n = std::min(total - offset, buffer.GetBufferSize());
                std::memcpy(buffer.GetDataPointer(), bytes + offset, n);
                (void)buffer.SetDataSize(n);
                buffer.SetTime(timeAt(offset), timeAt(offset + n));
                buffer.m_info = info;
                offset += n;
            } else {
                const int64_t start = m_Clock.nanoseconds();
                const UMC::Status decoded = m_Pipeline.audioDecoder->GetFrame(nullptr, &buffer, -1);
                const double seconds = Seconds(m_Clock.nanoseconds() - start);
                if (decoded != UMC::UMC_OK) {
                    (void)buffer.SetDataSize(0);
                    render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
                    if (decoded == UMC::UMC_ERR_NOT_ENOUGH_DATA || decoded == UMC::UMC_ERR_CALL_AGAIN) break;
                    ended = decoded;
                    return false;
                }
                double start2 = 0.0, end2 = 0.0;
                buffer.GetTime(start2, end2);
                const double produced = PieceSeconds(buffer);
                UpdateStat([&](PlayerStat& s) {
                    s.AudioDecodeTime += seconds;
                    s.AudioDecodedDuration += produced;
                });
            }
            if (buffer.GetDataSize() == 0) {
                render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
                continue;
            }
            UpdateStat([](PlayerStat& s) {
                s.AudioLoad = s.AudioDecodedDuration > 0.0 ? s.AudioDecodeTime / s.AudioDecodedDuration : 0.0;
            });
            double startTime = 0.0;
            buffer.GetTime(startTime, bufferTime);
            const UMC::AudioData filled = buffer;
            if (render.UnLockInputBuffer(&buffer, UMC::UMC_OK) != UMC::UMC_OK) {
                ended = UMC::UMC_ERR_FAILED;
                return false;
            }
            handedSeconds += PieceSeconds(filled);
            QueuePeaks(render, filled, bufferTime);
            ReleasePeaks(bufferTime);
            m_bAudioReady.store(true);
            if (render.GetTime() == -1.0) break;
        }
        // Pacing after each pass: about the time the chunk lasts, less the work it took.
        const int32_t wait =
            player::LeadPacingWaitMs(chunkMs, fetchedMs, m_Clock.milliseconds(), handedSeconds);
        if (wait >= 1 && self.waitForStop(static_cast<uint32_t>(wait))) return false;
        passDone = !m_Pipeline.audioDecoder || offset >= total;
    } while (!passDone && !Stopping());
    return !Stopping();
}

void AVSync::AudioThread(plat::WorkerThread& self) {
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    m_bAudioReady.store(true);
    bool first = true;
    UMC::MediaData chunk;
    double handedSeconds = 0.0;  // sound handed to the render since the start or the last wait for data
    // Without pictures the video thread never sees the source fall quiet: the sound's own wait
    // for data switches blue back, as the pictures' wait does otherwise.
    const bool soundAlone = !m_Pipeline.PlaysPictures();
    while (render && !Stopping()) {
        const uint32_t fetchedMs = m_Clock.milliseconds();
        UMC::Status status;
        uint32_t emptyRun = 0;
        while ((NoData(status = m_Pipeline.splitter->GetNextData(&chunk, m_Pipeline.audioTrack), chunk) ||
                status == UMC::UMC_ERR_NOT_ENOUGH_BUFFER) &&
               !Stopping()) {
            if (status != UMC::UMC_ERR_NOT_ENOUGH_BUFFER) handedSeconds = 0.0;
            if (soundAlone && !GetBlueBack() && m_Clock.milliseconds() - fetchedMs > kBlueBackAfterMs)
                SetBlueBack(true);
            if (!WaitBeforeRetry(status, emptyRun)) continue;
            // The splitter's news of a sound sample ends the wait; one without news is asked
            // again after a short pause.
            const UMC::Status waited =
                m_Pipeline.splitter->WaitForSample(m_Pipeline.audioTrack, kAudioSampleWaitMs);
            if (waited == UMC::UMC_ERR_NOT_IMPLEMENTED) self.waitForStop(kAudioFetchRetryMs);
        }
        if (Stopping()) break;
        if (soundAlone && status == UMC::UMC_OK && GetBlueBack()) SetBlueBack(false);
        const bool endOfStream = status == UMC::UMC_ERR_END_OF_STREAM;
        if (endOfStream) {
            if (chunk.GetBufferPointer()) (void)chunk.SetDataSize(0);
        } else if (status != UMC::UMC_OK) {
            break;
        }
        if (first) PostEvent(DECN_AUDIO_STARTED);
        first = false;
        const int32_t chunkMs =
            player::ChunkDurationMs(chunk.GetDataPointer() ? chunk.GetDataSize() : 0, m_AudioFormat.Channels,
                                    m_AudioFormat.BitsPerSample, m_nPlayedRate.load());
        UMC::Status ended = UMC::UMC_OK;
        if (!PlayChunk(self, chunk, endOfStream, chunkMs, fetchedMs, handedSeconds, ended)) break;
        if (endOfStream) break;
    }
    PostEvent(DECN_AUDIO_ENDED);
    {
        std::lock_guard lock(m_PeakLock);
        m_Peaks.clear();
    }
    if (render && !Stopping()) {
        // A last silent piece marks the end of the sound for the render.
        UMC::AudioData last;
        if (LockAudioRenderBuffer(self, *render, last, kLastBufferRetryMs)) {
            const size_t n = std::min<size_t>(last.GetBufferSize(), 4);
            if (last.GetDataPointer()) std::memset(last.GetDataPointer(), 0, n);
            (void)last.SetDataSize(n);
            last.SetTime(0.0);
            render->UnLockInputBuffer(&last, UMC::UMC_ERR_END_OF_STREAM);
        }
    }
    m_bAudioReady.store(false);
    m_bAudioDone.store(true);
}
