// The sound render: cursor-paced writing into a looping ring, and the clock from the play cursor.
#include "DSoundAudioRender.h"

#include <algorithm>

#include "AudioFrameSamples.h"

namespace UMC {

DSoundAudioRender::DSoundAudioRender(plat::Clock& clock, plat::AudioBackend& backend)
    : BasicAudioRender(clock), m_pTimer(backend.createTimer()), m_Buffer(backend) {}

DSoundAudioRender::~DSoundAudioRender() { DSoundAudioRender::Close(); }

Status DSoundAudioRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    if (!p->pModuleContext) return UMC_ERR_INIT;
    EndRenderThread();
    const auto* window = KitCast<WindowContext>(p->pModuleContext);
    const AudioStreamInfo& info = p->info;
    const uint16_t bytesPerSample = static_cast<uint16_t>(std::max(info.BitsPerSample / 8, 0));
    const uint32_t sampleFrameBytes = bytesPerSample * static_cast<uint32_t>(std::max(info.Channels, 0));
    const uint32_t frameSamples = SamplesPerAudioFrame(info.CodingType);
    const uint32_t frameBytes = sampleFrameBytes * frameSamples;
    const uint64_t minRingSamples = uint64_t(std::max(info.SamplesPerSec, 0)) * kMinRingMs / 1000;
    // Without a prebuffer the first data starts the ring whatever its length.
    m_uiRingFrames =
        m_bPrebuffer
            ? std::max<uint32_t>(kRingFrames, uint32_t((minRingSamples + frameSamples - 1) / frameSamples))
            : kRingFrames;
    Status status = m_Buffer.Init(window ? window->m_hWnd : nullptr, m_uiRingFrames * frameBytes,
                                  static_cast<uint16_t>(std::max(info.Channels, 0)),
                                  static_cast<uint32_t>(std::max(info.SamplesPerSec, 0)), bytesPerSample,
                                  info.SoundDevice);
    if (status != UMC_OK) return status;
    m_Buffer.SetPrebuffer(m_bPrebuffer);
    if (!m_pTimer) return UMC_ERR_FAILED;
    // The output takes its sound in blocks: the writer finds room when one was taken, and wakes then.
    m_pTimer->follow(m_Buffer.GetOutput());
    status = BasicAudioRender::Init(params);
    if (status != UMC_OK) return status;
    m_PTSArray.Init(SecondsPerByte());
    m_uiBytesPerSampleFrame = sampleFrameBytes;
    ResetClockCache();
    // Half a frame, truncated; the first tick after a quarter of that.
    m_uiTimerPeriod = static_cast<uint32_t>((frameBytes / 2) * SecondsPerByte() * 1000);
    if (!m_pTimer->set(m_uiTimerPeriod / 4, m_uiTimerPeriod)) return UMC_ERR_FAILED;
    return UMC_OK;
}

Status DSoundAudioRender::Close() {
    // Stop first: a thread that waits for data or for the timer ends only on stop.
    m_bStop = true;
    EndRenderThread();
    m_DataBuffer.Close();
    m_Buffer.Close();
    if (m_pTimer) {
        m_pTimer->cancel();
        m_pTimer->follow(nullptr);
    }
    m_PTSArray.Init(1.0);
    m_uiBytesPerSampleFrame = 0;
    ResetClockCache();
    return UMC_OK;
}

Status DSoundAudioRender::Reset() {
    EndRenderThread();
    m_DataBuffer.Reset();
    m_PTSArray.Init(SecondsPerByte());
    m_Buffer.Reset();
    ResetClockCache();
    StartRenderThread();
    return UMC_OK;
}

void DSoundAudioRender::WakeRenderThread() {
    if (m_pTimer) m_pTimer->wake();
}

void DSoundAudioRender::ResetClockCache() {
    std::lock_guard lock(m_ClockLock);
    m_bClockQueried = false;
    m_dClockBase = 0.0;
}

Status DSoundAudioRender::Pause(bool pause) {
    m_bPause = pause;
    return m_Buffer.SetPaused(pause);
}

template <class Put>
Status DSoundAudioRender::WriteFreeSpace(Put&& put) {
    uint32_t play = 0, write = 0;
    Status status = m_Buffer.GetPlayPosition(&play);
    if (status != UMC_OK) return status;
    status = m_Buffer.GetWritePosition(&write);
    if (status != UMC_OK) return status;
    const uint32_t margin = m_uiBytesPerSampleFrame;
    const uint32_t size = m_Buffer.GetBufferSize();
    uint32_t w = m_Buffer.GetWriteOffset();
    if (play <= write) {
        if (play >= margin) play -= margin;
        if (w >= write) {
            status = put(size - w, true);
            if (status != UMC_OK) return status;
            w = m_Buffer.GetWriteOffset();
        }
        if (w < play) status = put(play - w, false);
    } else if (write < w && w < play) {
        // The played region wraps round the end of the ring.
        if (w + margin <= play) play -= margin;
        status = put(play - w, false);
    }
    return status;
}

Status DSoundAudioRender::WaitTick() {
    switch (m_pTimer->wait()) {
        case plat::PeriodicTimer::WaitResult::Tick:
            CountPrebufferTick();
            return UMC_OK;
        case plat::PeriodicTimer::WaitResult::Woken:
            return UMC_ERR_TIMEOUT;
        case plat::PeriodicTimer::WaitResult::NotSet:
            break;
    }
    return UMC_ERR_FAILED;
}

void DSoundAudioRender::CountPrebufferTick() {
    if (!m_Buffer.IsStartPending()) {
        m_uiPrebufferTicks = 0;
        return;
    }
    m_uiPrebufferTicks += m_pTimer->tickPeriods();
    if (m_uiPrebufferTicks >= m_uiRingFrames) m_Buffer.StartPlaying();
}

Status DSoundAudioRender::SendFrame(MediaData* in) {
    if (!in || !in->GetDataPointer()) return UMC_ERR_NULL_PTR;
    m_bSilencing = false;
    uint32_t remaining = static_cast<uint32_t>(in->GetDataSize());
    const uint8_t* source = in->GetDataPointer();
    const double start = in->GetTime();
    uint64_t generation = m_Buffer.GetGeneration();
    uint32_t chunkStart = m_Buffer.GetWriteOffset();
    uint32_t written = 0;       // bytes of the piece written so far
    uint32_t consumedBase = 0;  // bytes of the piece before the current chunk
    double t0 = start;
    m_PTSArray.Add(chunkStart, 0, t0);

    // A new chunk entry at the write offset, whose time is advanced by the bytes already written.
    auto newChunk = [&] {
        consumedBase = written;
        t0 = start + consumedBase * SecondsPerByte();
        chunkStart = m_Buffer.GetWriteOffset();
    };
    auto put = [&](uint32_t room, bool toRingEnd) -> Status {
        if (remaining == 0 || room == 0) return UMC_OK;
        const uint32_t n = std::min(remaining, room);
        uint32_t done = 0;
        uint32_t inRing = 0;
        Status status;
        if (m_bBlueBack) {
            status = m_Buffer.WriteSilence(n);
            // Up to the ring's end the whole piece is given up for silence.
            done = toRingEnd ? remaining : n;
            inRing = n;
        } else {
            status = m_Buffer.CopyData(n, source, &done);
            inRing = done;
        }
        if (status != UMC_OK) return status;
        source += done;
        remaining -= done;
        written += done;
        m_PTSArray.Add(chunkStart, written - consumedBase, t0);
        DSBuffer::Cursor end;
        if (m_Buffer.GetWriteEnd(&end) == UMC_OK && end.generation == generation)
            m_DataEnd.Written(end.total - inRing, end.total, t0 + (written - consumedBase) * SecondsPerByte(),
                              generation);
        if (m_Buffer.GetWriteOffset() == 0) newChunk();
        return UMC_OK;
    };

    Status status = UMC_OK;
    while (status == UMC_OK && remaining > 0 && !Stopping()) {
        status = WaitTick();
        if (status == UMC_ERR_TIMEOUT) {
            status = UMC_OK;  // woken: look at the stop flag again
            continue;
        }
        if (status != UMC_OK) break;
        if (const uint64_t now = m_Buffer.GetGeneration(); now != generation) {
            // The ring was reset or made again: the piece goes on at its new write offset.
            generation = now;
            newChunk();
            m_PTSArray.Add(chunkStart, 0, t0);
        } else if (m_Buffer.CatchUpWithOutput()) {
            // The data came late and the output read on past its end: the piece goes where the
            // output reads now. Written at the old offset it would be heard only when the output
            // came round to it, a ring's length later, and the preview would stay that much
            // further behind the capture.
            newChunk();
            m_PTSArray.Add(chunkStart, 0, t0);
        }
        status = WriteFreeSpace(put);
    }
    return status;
}

void DSoundAudioRender::WaitForData() {
    // Until the first data plays there is nothing to silence. Then at the render's own pace, which
    // a test's timer steps; so is the wait of data that waits for its prebuffer.
    const bool pending = m_Buffer.IsStartPending();
    if (!pending && !m_Buffer.IsPlayingYet()) {
        BasicAudioRender::WaitForData();
        return;
    }
    const Status tick = WaitTick();
    if (tick == UMC_ERR_FAILED) {
        BasicAudioRender::WaitForData();
        return;
    }
    if (pending) return;  // nothing has played yet
    if (tick == UMC_OK) SilenceWhatWasPlayed();
}

// The ring loops on while no data comes: without this the output would play its old sound again
// once it ran past the data (archivists would take it for the recording's). Bytes the output has
// read (up to its write cursor, one sample frame of margin kept, as the resampler reads one frame
// ahead) are zeroed: the first look zeroes the region from the write offset round to there, each
// later look what the output read since, which is the data's tail once the output ran past it.
void DSoundAudioRender::SilenceWhatWasPlayed() {
    // An output that read past the data's end before this look (a short piece) has heard all of
    // it: the write offset goes to where it reads, and the first look zeroes the ring all round.
    (void)m_Buffer.CatchUpWithOutput();
    uint32_t read = 0;
    if (m_Buffer.GetWritePosition(&read) != UMC_OK) return;
    const uint32_t size = m_Buffer.GetBufferSize();
    const uint32_t margin = m_uiBytesPerSampleFrame;
    if (size == 0 || margin >= size) return;
    const uint32_t upTo = (read + size - margin) % size;
    auto clearFrom = [&](uint32_t from) { m_Buffer.ClearRegion(from, (upTo + size - from) % size); };
    const uint64_t generation = m_Buffer.GetGeneration();
    if (!m_bSilencing || m_uiSilencedGeneration != generation) {
        clearFrom(m_Buffer.GetWriteOffset());
    } else {
        clearFrom(m_uiSilencedUpTo);
    }
    m_bSilencing = true;
    m_uiSilencedUpTo = upTo;
    m_uiSilencedGeneration = generation;
}

Status DSoundAudioRender::DrainBuffer() {
    // No more data comes: what waits for its prebuffer plays out.
    m_Buffer.StartPlaying();
    const uint32_t end = m_Buffer.GetWriteOffset();
    uint32_t play = 0;
    if (m_Buffer.GetPlayPosition(&play) != UMC_OK) return UMC_ERR_FAILED;
    // The cursor must wrap before it can reach the end.
    int wraps = end < play ? 1 : 0;
    auto silence = [&](uint32_t room, bool) { return room == 0 ? UMC_OK : m_Buffer.WriteSilence(room); };
    while (!Stopping() && (wraps > 0 || (wraps == 0 && play <= end))) {
        const Status status = WaitTick();
        if (status == UMC_ERR_TIMEOUT) continue;
        if (status != UMC_OK) return status;
        if (WriteFreeSpace(silence) != UMC_OK) return UMC_ERR_FAILED;
        uint32_t now = 0;
        if (m_Buffer.GetPlayPosition(&now) != UMC_OK) return UMC_ERR_FAILED;
        if (now < play) --wraps;
        play = now;
    }
    return UMC_OK;
}

double DSoundAudioRender::GetTimeTick() {
    const int64_t nowMs = Counter() / 1'000'000;
    {
        std::lock_guard lock(m_ClockLock);
        if (m_bClockQueried && nowMs <= m_llClockQueryMs + kClockCacheMs)
            return m_dClockBase + static_cast<double>(nowMs - m_llClockQueryMs) / 1000.0;
        m_bClockQueried = true;
        m_llClockQueryMs = nowMs;
    }
    DSBuffer::Cursor play;
    if (m_Buffer.GetPlayCursor(&play) != UMC_OK) return -1.0;
    double t = m_PTSArray.GetTime(play.position);
    // Past the data the ring plays silence over table entries of an earlier lap.
    if (const std::optional<double> held = m_DataEnd.HeldTime(play.total, play.generation)) t = *held;
    ApplyPendingFormat(t);
    const double latency = m_Buffer.GetLatency();
    t = t >= latency ? t - latency : 0.0;
    std::lock_guard lock(m_ClockLock);
    m_dClockBase = t;
    return t;
}

Status DSoundAudioRender::SetParams(MediaReceiverParams* params, uint32_t trickFlag) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const AudioStreamInfo& info = p->info;
    std::lock_guard lock(m_FormatLock);
    if (info.Channels == m_iChannels && info.SamplesPerSec == m_iSampleRate) return UMC_OK;
    const int32_t bytesPerSample = info.BitsPerSample / 8;
    // Checked before the ring is touched, so a refused change leaves it playing as it was.
    if (info.Channels <= 0 || info.SamplesPerSec <= 0 || bytesPerSample <= 0) return UMC_ERR_FAILED;
    const uint64_t generation = m_Buffer.GetGeneration();
    Status status =
        m_Buffer.Reinit(static_cast<uint16_t>(info.Channels), static_cast<uint32_t>(info.SamplesPerSec),
                        static_cast<uint16_t>(bytesPerSample));
    if (status != UMC_OK) return status;
    status = BasicAudioRender::SetParams(params, trickFlag);
    m_uiBytesPerSampleFrame = static_cast<uint32_t>(bytesPerSample * info.Channels);
    if (m_Buffer.GetGeneration() != generation) {
        // A new ring: the table's positions and the cached clock belong to the old one.
        m_PTSArray.Init(SecondsPerByte());
        ResetClockCache();
    } else {
        m_PTSArray.SetNorm(SecondsPerByte());
    }
    return status;
}

}  // namespace UMC
