#include "TimedColorConverter.h"

UMC::Status TimedColorConverter::GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t hint) {
    if (!m_pStage) return UMC::UMC_ERR_NOT_INITIALIZED;
    const int64_t start = m_Clock.nanoseconds();
    const UMC::Status status = m_pStage->GetFrame(in, out, hint);
    m_Nanos.fetch_add(m_Clock.nanoseconds() - start);
    return status;
}
