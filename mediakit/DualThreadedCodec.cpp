/*
 * Passes the producer calls straight to the media buffer and drives decoding from it. GetFrame
 * locks the buffer's oldest sample, gives it to the codec, unlocks it and goes round again while
 * the codec wants more data. Init must succeed before any other call does anything; Close only
 * drops the two borrowed pointers.
 */
#include "DualThreadedCodec.h"

namespace UMC {

Status DualThreadedCodec::Init(DualThreadCodecParams* params) {
    // Both pointers are set only once both Inits succeed, so a failed Init leaves the object
    // uninitialised and not bound to an earlier pair.
    Close();
    if (!params || !params->m_pCodec || !params->m_pMediaBuffer || !params->m_pMediaBufferParams ||
        !params->m_pCodecInitParams)
        return UMC_ERR_NULL_PTR;
    Status st = params->m_pMediaBuffer->Init(params->m_pMediaBufferParams);
    if (st != UMC_OK) return st;
    st = params->m_pCodec->Init(params->m_pCodecInitParams);
    if (st != UMC_OK) return st;
    m_pCodec = params->m_pCodec;
    m_pMediaBuffer = params->m_pMediaBuffer;
    return UMC_OK;
}

Status DualThreadedCodec::LockInputBuffer(MediaData* in) {
    if (!m_pMediaBuffer) return UMC_ERR_NOT_INITIALIZED;
    return m_pMediaBuffer->LockInputBuffer(in);
}

Status DualThreadedCodec::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    if (!m_pMediaBuffer) return UMC_ERR_NOT_INITIALIZED;
    return m_pMediaBuffer->UnLockInputBuffer(in, streamStatus);
}

Status DualThreadedCodec::GetFrame(MediaData*, MediaData* out, int32_t hint) {
    if (!m_pCodec) return UMC_ERR_NOT_INITIALIZED;
    for (;;) {
        MediaData sample;
        Status st = m_pMediaBuffer->LockOutputBuffer(&sample);
        // With the buffer at its end the codec gets a null input, so it can drain what it holds;
        // its status is returned as it is.
        if (st == UMC_ERR_END_OF_STREAM) return m_pCodec->GetFrame(nullptr, out, hint);
        if (st != UMC_OK) return st;
        const Status decoded = m_pCodec->GetFrame(&sample, out, hint);
        // The bytes the codec took are released; the rest of the sample stays queued.
        st = m_pMediaBuffer->UnLockOutputBuffer(&sample);
        // Loops only when the codec asked for more data and the sample has no bytes left; with
        // bytes left, or any other result, the codec's status goes out.
        if (decoded != UMC_ERR_NOT_ENOUGH_DATA || sample.GetDataSize() > 0) return decoded;
        // The unlock's failure matters only when the loop would otherwise go round.
        if (st != UMC_OK) return st;
    }
}

Status DualThreadedCodec::GetInfo(BaseCodecParams* info) {
    if (!m_pCodec) return UMC_ERR_NOT_INITIALIZED;
    return m_pCodec->GetInfo(info);
}

Status DualThreadedCodec::Reset() {
    if (!m_pCodec) return UMC_ERR_NOT_INITIALIZED;
    Status st = m_pMediaBuffer->Reset();
    Status codec = m_pCodec->Reset();
    // Both are reset even when the buffer fails; the buffer's failure is reported first.
    return st != UMC_OK ? st : codec;
}

Status DualThreadedCodec::Close() {
    m_pCodec = nullptr;
    m_pMediaBuffer = nullptr;
    return UMC_OK;
}

}  // namespace UMC
