// The audio renders' common machinery: input buffer, render thread, clock bookkeeping, format
// changes.
#include "BasicAudioRender.h"

#include <cmath>

#include "AudioFrameSamples.h"

namespace UMC {

namespace {

constexpr uint32_t kInputPieces = 100;
// The render thread waits for news of data; every piece, stop, reset and close brings it, so this
// bound only guards a waker that was missed.
constexpr uint32_t kNoDataWaitBoundMs = 200;
// Every wait of the render thread is interruptible, so it ends well within this.
constexpr std::chrono::milliseconds kThreadEndBound{10000};

}  // namespace

BasicAudioRender::BasicAudioRender(plat::Clock& clock) : m_Clock(clock) {}

BasicAudioRender::~BasicAudioRender() { BasicAudioRender::Close(); }

Status BasicAudioRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const AudioStreamInfo& info = p->info;
    const int32_t bytesPerSample = info.BitsPerSample / 8;
    if (info.Channels <= 0 || info.SamplesPerSec <= 0 || bytesPerSample <= 0) return UMC_ERR_FAILED;
    EndRenderThread();
    {
        std::lock_guard lock(m_FormatLock);
        m_dSecPerByte = 1.0 / info.SamplesPerSec / bytesPerSample / info.Channels;
        m_iChannels = info.Channels;
        m_iSampleRate = info.SamplesPerSec;
        m_iStreamRate = info.SamplesPerSec;
        m_dPendingTime = -1.0;
        m_iPendingChannels = -1;
    }
    const size_t frameBytes = static_cast<size_t>(bytesPerSample) * static_cast<size_t>(info.Channels) *
                              SamplesPerAudioFrame(info.CodingType);
    MediaBufferParams bufferParams;
    bufferParams.m_prefInputBufferSize = 2 * frameBytes;
    bufferParams.m_prefOutputBufferSize = 2 * frameBytes;
    bufferParams.m_numberOfFrames = kInputPieces;
    Status status = m_DataBuffer.Init(&bufferParams);
    if (status != UMC_OK) return status;
    m_bStop = false;
    return StartRenderThread() ? UMC_OK : UMC_ERR_FAILED;
}

bool BasicAudioRender::StartRenderThread() {
    std::lock_guard lock(m_ThreadLock);
    if (m_Thread) m_Thread->stop(kThreadEndBound);
    m_StopEvent.reset();
    m_Thread =
        std::make_unique<plat::WorkerThread>("audio render", [this](plat::WorkerThread&) { RenderLoop(); });
    if (m_Thread->start()) return true;
    m_Thread.reset();
    return false;
}

bool BasicAudioRender::EndRenderThread() {
    std::lock_guard lock(m_ThreadLock);
    if (!m_Thread) return false;
    m_StopEvent.set();
    m_DataArrived.set();
    WakeRenderThread();
    m_Thread->stop(kThreadEndBound);
    m_Thread.reset();
    return true;
}

double BasicAudioRender::SecondsPerByte() const {
    std::lock_guard lock(m_FormatLock);
    return m_dSecPerByte;
}

void BasicAudioRender::RenderLoop() {
    MediaData d;
    Status s = UMC_OK;
    while (!m_bStop && !m_StopEvent.isSet()) {
        if (s == UMC_OK) s = m_DataBuffer.LockOutputBuffer(&d);
        if (s == UMC_ERR_END_OF_STREAM) break;
        if (s == UMC_ERR_NOT_ENOUGH_DATA) {
            s = UMC_OK;
            WaitForData();
            continue;
        }
        if (s != UMC_OK) break;
        double start = 0, end = 0;
        d.GetTime(start, end);
        if (start == kTimeUnknown) start = 0;
        end = start + static_cast<double>(d.GetDataSize()) * SecondsPerByte();
        d.SetTime(start, end);
        s = SendFrame(&d);
        if (s == UMC_OK || s == UMC_ERR_FAILED) {
            // Consumed, or refused by the device: either way the piece is done with.
            d.SetTime(end, end);
            d.MoveDataPointer(d.GetDataSize());
            s = m_DataBuffer.UnLockOutputBuffer(&d);
            m_RoomFreed.set();
        } else {
            m_DataBuffer.UnLockOutputBuffer(&d, OutputUnlock::Keep);
            break;
        }
    }
    if (!m_bStop && !m_StopEvent.isSet() && s == UMC_ERR_END_OF_STREAM) {
        DrainBuffer();
        m_bStop = true;
    }
}

void BasicAudioRender::WaitForData() { m_DataArrived.waitAndReset(kNoDataWaitBoundMs); }

Status BasicAudioRender::Close() {
    // Stop first: a thread that waits for data ends only on stop.
    m_bStop = true;
    EndRenderThread();
    m_DataBuffer.Close();
    m_RoomFreed.set();
    return UMC_OK;
}

Status BasicAudioRender::LockInputBuffer(MediaData* in) { return m_DataBuffer.LockInputBuffer(in); }

Status BasicAudioRender::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    const Status status = m_DataBuffer.UnLockInputBuffer(in, streamStatus);
    m_DataArrived.set();  // a piece, or the end of the stream
    auto* audio = KitCast<AudioData>(in);
    if (!audio) return status;
    const AudioStreamInfo& info = audio->m_info;
    // A piece that does not describe its format changes nothing.
    if (info.Channels <= 0 || info.SamplesPerSec <= 0) return status;
    std::lock_guard lock(m_FormatLock);
    if (info.Channels == m_iChannels && info.SamplesPerSec != m_iStreamRate) {
        // The stream changed its rate; the speed the render plays at stays (the rate played
        // differs from the stream's while the player runs at another speed).
        AudioRenderParams params;
        params.info = info;
        if (info.BitsPerSample <= 0) params.info.BitsPerSample = 16;
        params.info.SamplesPerSec = static_cast<int32_t>(
            std::lround(static_cast<double>(info.SamplesPerSec) * m_iSampleRate / m_iStreamRate));
        if (SetParams(&params, 0) == UMC_OK) m_iStreamRate = info.SamplesPerSec;
    } else if (info.Channels != m_iChannels && m_dPendingTime == -1.0) {
        m_dPendingTime = audio->GetTime();
        m_iPendingChannels = info.Channels;
    }
    return status;
}

Status BasicAudioRender::ApplyPendingFormat(double time) {
    std::lock_guard lock(m_FormatLock);
    if (!(m_dPendingTime > 0 && m_dPendingTime <= time)) return UMC_ERR_FAILED;
    AudioRenderParams params;
    params.info.Channels = m_iPendingChannels;
    params.info.SamplesPerSec = m_iSampleRate;
    params.info.BitsPerSample = 16;
    const Status status = SetParams(&params, 0);
    if (status == UMC_OK) m_dPendingTime = -1.0;
    return status;
}

Status BasicAudioRender::SetParams(MediaReceiverParams* params, uint32_t) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const AudioStreamInfo& info = p->info;
    const int32_t bytesPerSample = info.BitsPerSample / 8;
    if (info.Channels <= 0 || info.SamplesPerSec <= 0 || bytesPerSample <= 0) return UMC_ERR_FAILED;
    std::lock_guard lock(m_FormatLock);
    m_dSecPerByte = 1.0 / info.SamplesPerSec / bytesPerSample / info.Channels;
    m_iChannels = info.Channels;
    m_iSampleRate = info.SamplesPerSec;
    return UMC_OK;
}

Status BasicAudioRender::Stop() {
    m_bStop = true;
    m_StopEvent.set();
    m_DataArrived.set();
    WakeRenderThread();
    m_RoomFreed.set();
    return UMC_OK;
}

Status BasicAudioRender::Reset() {
    // The thread is ended (not awaited until the stream ends), the buffer emptied while nobody
    // holds it, and the thread started again unless the render was stopped.
    const bool restart = EndRenderThread() && !m_bStop;
    m_DataBuffer.Reset();
    m_RoomFreed.set();
    if (restart) StartRenderThread();
    return UMC_OK;
}

Status BasicAudioRender::WaitForRoom(uint32_t ms) {
    return m_RoomFreed.waitAndReset(ms) ? UMC_OK : UMC_ERR_TIMEOUT;
}

Status BasicAudioRender::Pause(bool pause) {
    m_bPause = pause;
    return UMC_OK;
}

double BasicAudioRender::GetTime() {
    int64_t start = Counter();
    double t = -1.0;
    if (!m_bStop) {
        t = GetTimeTick();
    } else {
        EndRenderThread();
    }
    const int64_t end = Counter();
    if (t == -1.0) start = end;
    m_llCallStart = start;
    m_llCallEnd = end;
    return t >= 0 ? t : -1.0;
}

double BasicAudioRender::GetDelay() {
    return static_cast<double>(m_llCallEnd - m_llCallStart) / kCounterFrequency;
}

Status BasicAudioRender::SetBlueBack(bool blueBack) {
    m_bBlueBack = blueBack;
    return UMC_OK;
}

}  // namespace UMC
