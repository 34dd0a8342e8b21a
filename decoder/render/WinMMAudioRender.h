// The waveOut-style render: the render thread copies each piece into one of ten large wave
// buffers and hands a buffer to the wave output when it is full; the output's completion frees it
// again through a semaphore. The clock is the output's played-sample position plus the time of the
// first piece; a play-speed change becomes the output's playback rate. Blue back is not honoured
// (the player mutes this render through its volume).
//
// Threads: the render thread runs SendFrame and DrainBuffer; the output's device thread runs the
// completion callback (it releases the semaphore and counts completions); the sync and audio
// threads call GetTime; API threads call the volume, Pause and SetParams. m_DeviceLock guards the
// device pointer for those short calls; no wait happens under it.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioBackend.h"
#include "BasicAudioRender.h"
#include "Semaphore.h"
#include "WaveOutDevice.h"

namespace UMC {

class WinMMAudioRender : public BasicAudioRender {
    UMC_CLASS_IDENTITY(WinMMAudioRender, BasicAudioRender)
public:
    static constexpr int32_t kHeaderCount = 10;
    static constexpr uint32_t kBufferLength = 0x24000;
    static constexpr uint32_t kFreeHeaderPollMs = 20;  // a wait for a free header watches the stop flag
    static constexpr uint32_t kDrainPollMs = 100;

    explicit WinMMAudioRender(plat::Clock& clock = plat::systemClock(),
                              plat::AudioBackend& backend = plat::sdlAudioBackend());
    ~WinMMAudioRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    Status SendFrame(MediaData* in) override;
    Status Pause(bool pause) override;
    float SetVolume(float volume) override;
    float GetVolume() override;
    Status SetParams(MediaReceiverParams* params, uint32_t trickFlag = 0) override;
    int32_t GetRenderType() override { return WINMM_AUDIO_RENDER; }
    double GetTimeTick() override;
    Status DrainBuffer() override;
    // (Re)opens the wave output in the render's format with every header free.
    Status OpenDevice();

    // For tests.
    const plat::WaveHeader& GetHeader(int32_t index) const { return m_WaveHeaders[size_t(index)]; }
    int32_t GetCurrentHeader() const { return m_iCurrentHeader; }
    int32_t GetFillLevel() const { return m_iFillLevel; }
    bool HeadersPrepared() const { return m_bHeadersPrepared; }
    plat::WaveOutDevice* GetDevice() {
        std::lock_guard lock(m_DeviceLock);
        return m_pDevice.get();
    }

private:
    void OnHeaderDone();
    // Ends the device: playing stops, every queued header is finished, the output closes.
    void CloseDevice();
    // Hands the current header to the device with `length` bytes.
    Status Submit(uint32_t length, bool prepare);

    plat::AudioBackend& m_Backend;
    std::array<plat::WaveHeader, kHeaderCount> m_WaveHeaders{};
    std::array<std::vector<uint8_t>, kHeaderCount> m_Buffers;
    plat::Semaphore m_FreeHeaders{kHeaderCount, kHeaderCount};
    int32_t m_iCurrentHeader = 0;  // render thread
    int32_t m_iFillLevel = -1;     // render thread; bytes in the current header, -1 none taken
    std::atomic<int32_t> m_iCompletions{0};
    std::atomic<bool> m_bHeadersPrepared{false};
    plat::AudioFormat m_Format;
    std::atomic<double> m_dSecondsPerSample{1.0};
    std::atomic<double> m_dBaseTime{-1.0};
    std::atomic<uint32_t> m_uiVolumeWord{plat::WaveOutDevice::kFullVolume};

    std::mutex m_DeviceLock;
    std::unique_ptr<plat::WaveOutDevice> m_pDevice;  // guarded by m_DeviceLock
};

}  // namespace UMC
