// The capture filter of a sound card's capture device: 16-bit PCM at the rate and channel count
// of the agreed media type, one period per sample. An overrun is recovered (the samples it lost
// are gone; the stream goes on) and counted in the log; an error that cannot be recovered
// (unplugged) ends the stream and reports the loss.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AlsaApi.h"
#include "LiveSourceFilter.h"

#include "PlatformExport.h"

namespace plat::devices {

// The PCM media type of a capture at this rate and channel count.
PLAT_DEVICES_API MediaType alsaMediaType(unsigned rate, unsigned channels);

class PLAT_DEVICES_API AlsaSourceFilter : public LiveSourceFilter {
public:
    // `pcmName` as snd_pcm_open takes it ("plughw:1,0").
    AlsaSourceFilter(AlsaApi api, std::string pcmName, std::function<void()> onLost);
    ~AlsaSourceFilter() override;

    // Overruns recovered since the last run.
    uint64_t overruns() const { return m_Overruns.load(); }

private:
    HRESULT openStream(const MediaType& type) override;
    void stream() override;
    void closeStream() override;

    const AlsaApi m_Api;
    const std::string m_PcmName;
    // Set by openStream, used by the streaming thread, released by closeStream.
    AlsaPcm m_Pcm = nullptr;
    size_t m_FrameBytes = 0;
    std::vector<uint8_t> m_Period;
    std::atomic<uint64_t> m_Overruns{0};
};

}  // namespace plat::devices
