// The post-processing stage behind the video decoder as the player uses it: the colour converter
// (or the pass-through) that also sums the time its conversions take, for the statistics.
//
// GetFrame runs on the video thread; ConversionSeconds may be read from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "BaseCodec.h"
#include "Clock.h"

class TimedColorConverter : public UMC::BaseCodec {
    UMC_CLASS_IDENTITY(TimedColorConverter, UMC::BaseCodec)
public:
    TimedColorConverter(std::unique_ptr<UMC::BaseCodec> stage, const plat::Clock& clock)
        : m_pStage(std::move(stage)), m_Clock(clock) {}

    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t hint) override;
    double ConversionSeconds() const { return static_cast<double>(m_Nanos.load()) / 1e9; }

private:
    std::unique_ptr<UMC::BaseCodec> m_pStage;
    const plat::Clock& m_Clock;
    std::atomic<int64_t> m_Nanos{0};
};
