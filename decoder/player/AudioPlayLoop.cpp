// The player's audio thread. Every wait in it is short or interruptible and every retry loop
// watches the stop flag, so a stop always gets it back.
#include "AudioPlayLoop.h"

#include <algorithm>
#include <cstring>

#include "DecoderEvent.h"
#include "LiveShowFrom.h"
#include "PcmLayoutDecoder.h"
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

// The bits a sample takes in the splitter's chunks: PCM of another layout comes in its own width
// (the stream's format names the 16 bits it is converted to), and its chunks last as long as that
// width says.
int32_t ChunkBitsPerSample(const UMC::AudioStreamInfo& format) {
    const int32_t source = format.CodingType == UMC::PCM_AUDIO
                               ? UMC::PcmLayoutDecoder::SourceBitsPerSample(format.CodingSubtype)
                               : 0;
    return source > 0 ? source : format.BitsPerSample;
}

}  // namespace

AudioPlayLoop::AudioPlayLoop(const ThreadContext& context, const UMC::AudioStreamInfo& format,
                             const std::atomic<int32_t>& playedRate, LevelPeakQueue& peaks)
    : PlayerLoop(context),
      m_AudioFormat(format),
      m_ChunkBitsPerSample(ChunkBitsPerSample(format)),
      m_nPlayedRate(playedRate),
      m_Peaks(peaks) {}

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

AudioPlayLoop::Chunk AudioPlayLoop::DescribeChunk(const UMC::MediaData& data, bool endOfStream,
                                                  int32_t durationMs, uint32_t fetchedMs) const {
    Chunk chunk;
    chunk.bytes = data.GetDataPointer();
    chunk.total = chunk.bytes ? data.GetDataSize() : 0;
    data.GetTime(chunk.start, chunk.end);
    const UMC::AudioStreamInfo& info = m_AudioFormat;
    chunk.frameBytes = info.Channels > 0 && info.BitsPerSample >= 8
                           ? static_cast<size_t>(info.Channels) * static_cast<size_t>(info.BitsPerSample / 8)
                           : 0;
    if (chunk.end < chunk.start && chunk.frameBytes > 0 && info.SamplesPerSec > 0)
        chunk.end = chunk.start + static_cast<double>(chunk.total / chunk.frameBytes) / info.SamplesPerSec;
    chunk.endOfStream = endOfStream;
    chunk.durationMs = durationMs;
    chunk.fetchedMs = fetchedMs;
    return chunk;
}

bool AudioPlayLoop::PlayChunk(plat::WorkerThread& self, Chunk& chunk) {
    UMC::AudioRender& render = *m_Pipeline.audioRender.load();
    bool passDone = false;
    do {
        if (m_Pipeline.audioDecoder && !FeedDecoder(chunk)) return false;
        if (!FillRender(self, render, chunk)) return false;
        // Pacing after each pass: about the time the chunk lasts, less the work it took.
        const int32_t wait = player::LeadPacingWaitMs(chunk.durationMs, chunk.fetchedMs,
                                                      m_Clock.milliseconds(), m_HandedSeconds);
        if (wait >= 1 && self.waitForStop(static_cast<uint32_t>(wait))) return false;
        passDone = !m_Pipeline.audioDecoder || chunk.offset >= chunk.total;
    } while (!passDone && !Stopping());
    return !Stopping();
}

bool AudioPlayLoop::FeedDecoder(Chunk& chunk) {
    UMC::MediaData in;
    const UMC::Status locked = m_Pipeline.audioDecoder->LockInputBuffer(&in);
    if (locked == UMC::UMC_ERR_NOT_ENOUGH_BUFFER) return true;  // it still has input to work on
    if (locked != UMC::UMC_OK) return false;
    const size_t n = std::min(chunk.total - chunk.offset, in.GetBufferSize());
    if (n > 0) std::memcpy(in.GetDataPointer(), chunk.bytes + chunk.offset, n);
    (void)in.SetDataSize(n);
    in.SetTime(chunk.start);
    chunk.offset += n;
    m_Pipeline.audioDecoder->UnLockInputBuffer(
        &in, chunk.endOfStream && chunk.offset == chunk.total ? UMC::UMC_ERR_END_OF_STREAM : UMC::UMC_OK);
    return true;
}

bool AudioPlayLoop::FillRender(plat::WorkerThread& self, UMC::AudioRender& render, Chunk& chunk) {
    for (;;) {
        if (!m_Pipeline.audioDecoder && chunk.offset >= chunk.total) return true;
        UMC::AudioData buffer;
        if (!LockAudioRenderBuffer(self, render, buffer, kAudioBufferRetryMs)) return false;
        if (!m_Pipeline.audioDecoder) {
            CopyPcm(chunk, buffer);
        } else if (const UMC::Status decoded = Decode(buffer); decoded != UMC::UMC_OK) {
            (void)buffer.SetDataSize(0);
            render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
            // The decoder wants more input: the next pass feeds it.
            return decoded == UMC::UMC_ERR_NOT_ENOUGH_DATA || decoded == UMC::UMC_ERR_CALL_AGAIN;
        }
        if (buffer.GetDataSize() == 0) {
            render.UnLockInputBuffer(&buffer, UMC::UMC_OK);
            continue;
        }
        if (!HandOver(render, buffer)) return false;
        if (render.GetTime() == -1.0) return true;
    }
}

void AudioPlayLoop::CopyPcm(Chunk& chunk, UMC::AudioData& buffer) const {
    const size_t left = chunk.total - chunk.offset;
    size_t n = std::min(left, buffer.GetBufferSize());
    // Whole sample frames, unless the rest of the chunk fits.
    if (chunk.frameBytes > 0 && n < left) n -= n % chunk.frameBytes;
    if (n == 0) n = std::min(left, buffer.GetBufferSize());
    std::memcpy(buffer.GetDataPointer(), chunk.bytes + chunk.offset, n);
    (void)buffer.SetDataSize(n);
    buffer.SetTime(chunk.TimeAt(chunk.offset), chunk.TimeAt(chunk.offset + n));
    buffer.m_info = m_AudioFormat;
    chunk.offset += n;
}

UMC::Status AudioPlayLoop::Decode(UMC::AudioData& buffer) {
    const int64_t start = m_Clock.nanoseconds();
    const UMC::Status decoded = m_Pipeline.audioDecoder->GetFrame(nullptr, &buffer, -1);
    const double seconds = Seconds(m_Clock.nanoseconds() - start);
    if (decoded != UMC::UMC_OK) return decoded;
    const double produced = PieceSeconds(buffer);
    UpdateStat([&](PlayerStat& s) {
        s.AudioDecodeTime += seconds;
        s.AudioDecodedDuration += produced;
    });
    return decoded;
}

bool AudioPlayLoop::HandOver(UMC::AudioRender& render, UMC::AudioData& buffer) {
    UpdateStat([](PlayerStat& s) {
        s.AudioLoad = s.AudioDecodedDuration > 0.0 ? s.AudioDecodeTime / s.AudioDecodedDuration : 0.0;
    });
    double startTime = 0.0, bufferTime = 0.0;
    buffer.GetTime(startTime, bufferTime);
    const UMC::AudioData filled = buffer;
    if (render.UnLockInputBuffer(&buffer, UMC::UMC_OK) != UMC::UMC_OK) return false;
    m_HandedSeconds += PieceSeconds(filled);
    m_Peaks.Queue(render, filled, bufferTime, m_StatBlock);
    m_Peaks.Release(bufferTime, m_StatBlock);
    Announce(m_Flags.audioReady, true);
    return true;
}

void AudioPlayLoop::Run(plat::WorkerThread& self) {
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    Announce(m_Flags.audioReady, true);
    bool first = true;
    UMC::MediaData chunk;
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
            if (status != UMC::UMC_ERR_NOT_ENOUGH_BUFFER) m_HandedSeconds = 0.0;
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
                                    m_ChunkBitsPerSample, m_nPlayedRate.load());
        Chunk played = DescribeChunk(chunk, endOfStream, chunkMs, fetchedMs);
        if (!PlayChunk(self, played)) break;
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
