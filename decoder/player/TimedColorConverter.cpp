/*
 * Times each frame passed through the wrapped stage, and while deferring is allowed may hand a
 * picture to the render instead of converting it.
 */
#include "TimedColorConverter.h"

UMC::Status TimedColorConverter::GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t hint) {
    if (!m_pStage) return UMC::UMC_ERR_NOT_INITIALIZED;
    const int64_t start = m_Clock.nanoseconds();
    auto* decoded = UMC::KitCast<UMC::VideoData>(in);
    auto* target = UMC::KitCast<UMC::VideoData>(out);
    // Deferral needs a render, both casts to succeed, an RGB32 target and the render's acceptance;
    // otherwise the stage converts.
    const bool deferred = m_bDeferring && m_pRender && decoded && target &&
                          target->GetColorFormat() == UMC::RGB32 &&
                          m_pRender->DeferConversion(*decoded, hint) == UMC::UMC_OK;
    const UMC::Status status = deferred ? UMC::UMC_OK : m_pStage->GetFrame(in, out, hint);
    // The time is added even when the stage fails.
    m_Nanos.fetch_add(m_Clock.nanoseconds() - start);
    return status;
}
