// The player's audio thread. Every wait in it is short or interruptible and every retry loop
// watches the stop flag, so a stop always gets it back.
#include "AudioPlayLoop.h"

#include <algorithm>
#include <cstring>

#include "DecoderEvent.h"
#include "LiveShowFrom.h"
#include "PlayerTiming.h"
#include "SampleFetch.h"

namespace player {
namespace {

constexpr uint32_t kAudioBufferRetryMs = 1;
constexpr uint32_t kLastBufferRetryMs = 5;

double PieceSeconds(const UMC::AudioData& piece) {
    const UMC::AudioStreamInfo& f = piece.m_info;
    return player::PcmSeconds(piece.GetDataSize(), f.Channels, f.BitsPerSample, f.SamplesPerSec);
}

}  // namespace

AudioPlayLoop::AudioPlayLoop(const ThreadContext& context, const UMC::AudioStreamInfo& format,
                             const std::atomic<int32_t>& playedRate, LevelPeakQueue& peaks)
    : PlayerLoop(context), m_AudioFormat(format), m_nPlayedRate(playedRate), m_Peaks(peaks) {}

bool AudioPlayLoop::LockAudioRenderBuffer(plat::WorkerThread& self, UMC::AudioRender& render,
                                          UMC::AudioData& buffer, uint32_t retryMs) {
    UMC::Status status;
    while ((status = render.LockInputBuffer(&buffer)) == UMC::UMC_ERR_NOT_ENOUGH_BUFFER) {
        if (Stopping()) return false;
        // The render's news of room ends the wait; a render without news is asked again after
        // `retryMs`.
        if (render.WaitForRoom(kRoomWaitMs) == UMC::UMC_ERR_NOT_IMPLEMENTED) self.waitForStop(retryMs);
    }
    if (status != UMC::UMC_OK) return false;
    if (!Stopping()) return true;
    (void)buffer.SetDataSize(0);
    render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
    return false;
}

bool AudioPlayLoop::PlayChunk(plat::WorkerThread& self, UMC::MediaData& chunk, bool endOfStream,
                              int32_t chunkMs, uint32_t fetchedMs, double& handedSeconds,
                              UMC::Status& ended) {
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
            m_Peaks.Queue(render, filled, bufferTime, m_StatBlock);
            m_Peaks.Release(bufferTime, m_StatBlock);
            Announce(m_Flags.audioReady, true);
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

void AudioPlayLoop::Run(plat::WorkerThread& self) {
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    Announce(m_Flags.audioReady, true);
    bool first = true;
    UMC::MediaData chunk;
    double handedSeconds = 0.0;  // sound handed to the render since the start or the last wait for data
    // Without pictures the video thread never sees the source fall quiet: the sound's own wait
    // for data switches blue back, as the pictures' wait does otherwise.
    const bool soundAlone = !m_Pipeline.PlaysPictures();
    LiveShowFrom showFrom(m_Pipeline.showFrom);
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
            if (waited == UMC::UMC_ERR_NOT_IMPLEMENTED) self.waitForStop(kNoNewsRetryMs);
        }
        if (Stopping()) break;
        if (soundAlone && status == UMC::UMC_OK && GetBlueBack()) SetBlueBack(false);
        const bool endOfStream = status == UMC::UMC_ERR_END_OF_STREAM;
        if (endOfStream) {
            if (chunk.GetBufferPointer()) (void)chunk.SetDataSize(0);
        } else if (status != UMC::UMC_OK) {
            break;
        } else {
            // Sound before a live start's first time to show is not played: the clock starts there.
            double start = 0.0, end = 0.0;
            chunk.GetTime(start, end);
            if (showFrom.Drops(start)) continue;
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
    m_Peaks.Clear();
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
    Announce(m_Flags.audioReady, false);
    Announce(m_Flags.audioDone, true);
}

}  // namespace player
