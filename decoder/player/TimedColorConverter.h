// The post-processing stage behind the video decoder as the player uses it: the colour converter
// (or the pass-through) that also sums the time its conversions take, for the statistics. While
// deferring is allowed, a picture bound for the video render's lent buffer is handed to the render
// in its planes instead (converted only when drawn or saved): the preview then scales once.
//
// GetFrame and AllowDeferring run on the video thread; ConversionSeconds may be read from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "BaseCodec.h"
#include "Clock.h"
#include "VideoRender.h"

class TimedColorConverter : public UMC::BaseCodec {
    UMC_CLASS_IDENTITY(TimedColorConverter, UMC::BaseCodec)
public:
    TimedColorConverter(std::unique_ptr<UMC::BaseCodec> stage, const plat::Clock& clock)
        : m_pStage(std::move(stage)), m_Clock(clock) {}

    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t hint) override;
    // The render whose lent buffers the converted pictures go to (null: none), set before the
    // video thread starts.
    void DeferTo(UMC::VideoRender* render) { m_pRender = render; }
    // Whether the next pictures may wait in their planes: not when someone reads their RGB32 pixels
    // right after decoding (the image-bits callback).
    void AllowDeferring(bool allowed) { m_bDeferring = allowed; }
    double ConversionSeconds() const { return static_cast<double>(m_Nanos.load()) / 1e9; }

private:
    std::unique_ptr<UMC::BaseCodec> m_pStage;
    const plat::Clock& m_Clock;
    UMC::VideoRender* m_pRender = nullptr;
    bool m_bDeferring = false;
    std::atomic<int64_t> m_Nanos{0};
};
