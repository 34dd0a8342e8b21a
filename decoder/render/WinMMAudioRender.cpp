// The waveOut-style render: ten wave buffers handed to the wave output when full, freed by its
// completions; the clock from the played-sample position.
#include "WinMMAudioRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace UMC {

namespace {
constexpr double kVolumeLevelMax = 65535.0;
constexpr uint32_t kBothChannels = 0x10001;  // a level in the left and the right half
constexpr double kRateOne = 65536.0;         // 1.0 in the output's 16.16 playback rate
}  // namespace

WinMMAudioRender::WinMMAudioRender(plat::Clock& clock, plat::AudioBackend& backend)
    : BasicAudioRender(clock), m_Backend(backend) {}

WinMMAudioRender::~WinMMAudioRender() { WinMMAudioRender::Close(); }

Status WinMMAudioRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    Close();
    for (int32_t i = 0; i < kHeaderCount; ++i) {
        m_Buffers[size_t(i)].clear();
        try {
            m_Buffers[size_t(i)].assign(kBufferLength, 0);
        } catch (const std::bad_alloc&) {
            return UMC_ERR_ALLOC;
        }
        plat::WaveHeader& header = m_WaveHeaders[size_t(i)];
        header.data = m_Buffers[size_t(i)].data();
        header.bufferLength = kBufferLength;
        header.flags = 0;
    }
    const AudioStreamInfo& info = p->info;
    m_Format = {info.Channels, info.SamplesPerSec, info.BitsPerSample / 8};
    m_dBaseTime = -1.0;
    m_uiVolumeWord = plat::WaveOutDevice::kFullVolume;
    m_dSecondsPerSample = info.SamplesPerSec > 0 ? 1.0 / info.SamplesPerSec : 1.0;
    if (const Status status = OpenDevice(); status != UMC_OK) return status;
    return BasicAudioRender::Init(params);
}

void WinMMAudioRender::OnHeaderDone() {
    m_FreeHeaders.release();
    if (!m_bHeadersPrepared && ++m_iCompletions == kHeaderCount) {
        m_bHeadersPrepared = true;
        m_iCompletions = 0;
    }
}

void WinMMAudioRender::CloseDevice() {
    std::unique_ptr<plat::WaveOutDevice> device;
    {
        std::lock_guard lock(m_DeviceLock);
        device = std::move(m_pDevice);
    }
    if (!device) return;
    // A paused device finishes nothing and a playing one may take seconds: stop it, then close.
    if (!device->close()) {
        device->reset();
        device->close();
    }
}

Status WinMMAudioRender::OpenDevice() {
    m_bStop = true;  // a SendFrame waiting for a header gives up
    CloseDevice();
    m_FreeHeaders.reset();
    m_FreeHeaders.release(kHeaderCount);
    for (std::vector<uint8_t>& buffer : m_Buffers) std::fill(buffer.begin(), buffer.end(), 0);
    plat::AudioResult result = plat::AudioResult::NoDevice;
    std::unique_ptr<plat::WaveOutDevice> device = plat::WaveOutDevice::open(
        m_Backend.createOutput(), m_Format, [this](plat::WaveHeader&) { OnHeaderDone(); }, &result);
    if (!device) {
        m_bStop = false;
        return UMC_ERR_FAILED;
    }
    device->setVolume(m_uiVolumeWord);
    {
        std::lock_guard lock(m_DeviceLock);
        m_pDevice = std::move(device);
    }
    m_dBaseTime = -1.0;
    m_iCurrentHeader = kHeaderCount - 1;  // the first piece takes header 0
    m_iCompletions = 0;
    m_iFillLevel = -1;
    m_DataBuffer.Reset();
    m_bStop = false;
    return UMC_OK;
}

Status WinMMAudioRender::Close() {
    // Stop, then reset the device so that a render thread waiting for a free header (which a
    // paused device never frees) wakes, end the thread, close the device.
    m_bStop = true;
    {
        std::lock_guard lock(m_DeviceLock);
        if (m_pDevice) m_pDevice->reset();
    }
    EndRenderThread();
    m_DataBuffer.Close();
    CloseDevice();
    return UMC_OK;
}

Status WinMMAudioRender::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    const Status status = BasicAudioRender::UnLockInputBuffer(in, streamStatus);
    if (status == UMC_OK && in && m_dBaseTime == -1.0) m_dBaseTime = std::max(in->GetTime(), 0.0);
    return status;
}

Status WinMMAudioRender::Submit(uint32_t length, bool prepare) {
    plat::WaveHeader& header = m_WaveHeaders[size_t(m_iCurrentHeader)];
    std::lock_guard lock(m_DeviceLock);
    if (!m_pDevice) return UMC_ERR_FAILED;
    header.bufferLength = length;
    if ((prepare || !(header.flags & plat::WaveHeader::kPrepared)) &&
        m_pDevice->prepare(header) != plat::AudioResult::Ok)
        return UMC_ERR_FAILED;
    return m_pDevice->write(header) == plat::AudioResult::Ok ? UMC_OK : UMC_ERR_FAILED;
}

Status WinMMAudioRender::SendFrame(MediaData* in) {
    if (!in) return UMC_ERR_NULL_PTR;
    size_t remaining = in->GetDataSize();
    const uint8_t* source = in->GetDataPointer();
    while (remaining > 0) {
        if (m_iFillLevel == -1) {
            while (!m_FreeHeaders.acquire(kFreeHeaderPollMs))
                if (Stopping()) return UMC_OK;
            if (Stopping()) {
                m_FreeHeaders.release();
                return UMC_OK;
            }
            m_iCurrentHeader = (m_iCurrentHeader + 1) % kHeaderCount;
            m_iFillLevel = 0;
        }
        uint8_t* buffer = m_Buffers[size_t(m_iCurrentHeader)].data();
        const size_t room = kBufferLength - uint32_t(m_iFillLevel);
        if (remaining < room) {
            std::memcpy(buffer + m_iFillLevel, source, remaining);
            m_iFillLevel += int32_t(remaining);
            remaining = 0;
            break;
        }
        std::memcpy(buffer + m_iFillLevel, source, room);
        source += room;
        remaining -= room;
        m_iFillLevel = -1;
        if (!Stopping() && Submit(kBufferLength, !m_bHeadersPrepared) != UMC_OK) return UMC_ERR_FAILED;
    }
    return UMC_OK;
}

Status WinMMAudioRender::DrainBuffer() {
    Status status = UMC_OK;
    const plat::WaveHeader& header = m_WaveHeaders[size_t(m_iCurrentHeader)];
    if (m_iFillLevel != -1) {
        // Only what was filled plays: the rest of the buffer holds older sound.
        const uint32_t frameBytes = uint32_t(std::max(m_Format.frameBytes(), 1));
        const uint32_t length = uint32_t(m_iFillLevel) - uint32_t(m_iFillLevel) % frameBytes;
        m_iFillLevel = -1;
        if (length > 0)
            status = Submit(length, true);
        else
            m_FreeHeaders.release();  // taken, but nothing to play
    }
    while ((header.flags & plat::WaveHeader::kInQueue) && !Stopping() && !WaitForStop(kDrainPollMs)) {}
    return status;
}

Status WinMMAudioRender::Pause(bool pause) {
    m_bPause = pause;
    std::lock_guard lock(m_DeviceLock);
    if (!m_pDevice) return UMC_OK;
    if (pause)
        m_pDevice->pause();
    else
        m_pDevice->restart();
    return UMC_OK;
}

float WinMMAudioRender::SetVolume(float volume) {
    const float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    const uint32_t level = uint32_t(v * kVolumeLevelMax) & 0xFFFF;
    std::lock_guard lock(m_DeviceLock);
    if (!m_pDevice) return 0.0f;
    m_pDevice->setVolume(level * kBothChannels);
    return v;
}

float WinMMAudioRender::GetVolume() {
    std::lock_guard lock(m_DeviceLock);
    if (!m_pDevice) return 0.0f;
    return float((m_pDevice->volume() & 0xFFFF) / kVolumeLevelMax);
}

Status WinMMAudioRender::SetParams(MediaReceiverParams* params, uint32_t) {
    auto* p = KitCast<AudioRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const double speed = p->dPlaySpeed;
    // A speed the 16.16 rate cannot hold is refused before it is stored.
    if (!(speed > 0.0 && speed * kRateOne < double(UINT32_MAX))) return UMC_ERR_FAILED;
    {
        std::lock_guard lock(m_FormatLock);
        if (speed == m_dPlaySpeed) return UMC_OK;
        m_dPlaySpeed = speed;
    }
    {
        std::lock_guard lock(m_DeviceLock);
        if (m_pDevice) m_pDevice->setPlaybackRate(uint32_t(speed * kRateOne));  // unsupported: ignored
    }
    // Not 0: the player does not resume the render after the change.
    return UMC_ERR_FAILED;
}

double WinMMAudioRender::GetTimeTick() {
    std::lock_guard lock(m_DeviceLock);
    if (!m_pDevice) return 0.0;
    const double base = m_dBaseTime;
    // Before the first piece there is no time to count from.
    if (base < 0) return 0.0;
    return double(m_pDevice->position()) * m_dSecondsPerSample + base;
}

}  // namespace UMC
