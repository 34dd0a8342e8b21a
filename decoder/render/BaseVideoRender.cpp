/*
 * Keeps the shared ring of picture buffers between one producer and the render's consumer, and the
 * rectangle the picture is drawn into. LockInputBuffer takes a free credit, advances the write
 * index and lends the surface, holding the input lock until UnLockInputBuffer stamps the slot's
 * time and posts a filled credit. GetRenderFrame takes a filled credit and advances the read index
 * to report that slot's time. Stop writes a slot timed kTimeUnknown after the last picture as an
 * end marker. Reset and Close rebuild or drop both semaphores, and every wait runs outside the
 * ring lock on a shared_ptr copy, so a replaced semaphore stays alive.
 */
#include "BaseVideoRender.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace UMC {
namespace {

constexpr int64_t kSemaphoreMaximum = INT32_MAX;

// Indices start at -1, so the first step lands on slot 0: Next(-1, 4) = 0 and Next(3, 4) = 0.
// Callers check that count is above zero first.
int32_t Next(int32_t index, int32_t count) { return (index + 1) % count; }

// A picture edge moves to the nearest multiple of 16.
int32_t SnapTo16(int32_t v) { return (v & 15) < 8 ? v & ~15 : (v + 15) & ~15; }

}  // namespace

BaseVideoRender::~BaseVideoRender() = default;

// A null semaphore means Close has run, or Init has not, and it is reported as not initialized
// rather than waited on.
Status BaseVideoRender::Wait(const std::shared_ptr<plat::Semaphore>& semaphore) {
    if (!semaphore) return UMC_ERR_NOT_INITIALIZED;
    return semaphore->acquire(kWaitMs) ? UMC_OK : UMC_ERR_TIMEOUT;
}

// Parameters that are not VideoRenderParams close the render and fail.
Status BaseVideoRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<VideoRenderParams>(params);
    if (!p) {
        Close();
        return UMC_ERR_NULL_PTR;
    }
    m_bStopped = false;
    m_bRepositioning = false;
    m_bShow = true;
    std::lock_guard ring(m_RingLock);
    // The size comes from the parameters only while the output template has no colour format.
    const bool fromParams = p->out_data_template.GetColorFormat() == NONE;
    m_iWidth = fromParams ? p->width : p->out_data_template.GetWidth();
    m_iHeight = fromParams ? p->height : p->out_data_template.GetHeight();
    m_iReadIndex = m_iRenderedIndex = m_iWriteIndex = -1;
    m_iTaken = 0;
    m_pFilledSemaphore = std::make_shared<plat::Semaphore>(0, kSemaphoreMaximum);
    m_pFreeSemaphore = std::make_shared<plat::Semaphore>(FreeCredits(m_iBuffers), kSemaphoreMaximum);
    // Called after the width and height are set, because the display scale is computed from them.
    ResizeDisplayLocked(p->disp, p->range);
    return UMC_OK;
}

Status BaseVideoRender::Close() {
    {
        std::lock_guard ring(m_RingLock);
        m_iReadIndex = m_iRenderedIndex = m_iWriteIndex = -1;
        m_iTaken = 0;
        // With no buffers, a producer or consumer woken later finds m_iBuffers == 0 and returns
        // UMC_ERR_NOT_INITIALIZED.
        m_iBuffers = 0;
        // Without buffers nothing may wait for one.
        m_pFilledSemaphore.reset();
        m_pFreeSemaphore.reset();
    }
    m_bShow = true;
    m_OutDataTemplate.Close();
    return UMC_OK;
}

// Runs under the ring lock and puts back the write index and the free credit, leaving the ring as
// it was before the failed borrow.
void BaseVideoRender::UndoBorrowLocked(int32_t previousWriteIndex,
                                       const std::shared_ptr<plat::Semaphore>& freeSemaphore) {
    m_iWriteIndex = previousWriteIndex;
    if (freeSemaphore) freeSemaphore->release();
}

Status BaseVideoRender::LockInputBuffer(MediaData* in) {
    auto* out = KitCast<VideoData>(in);
    if (!out) return UMC_ERR_NULL_PTR;
    // The input lock is held from here until UnLockInputBuffer, so only one buffer is lent at a
    // time.
    std::unique_lock input(m_InputLock);
    std::shared_ptr<plat::Semaphore> freeSemaphore;
    {
        std::lock_guard ring(m_RingLock);
        freeSemaphore = m_pFreeSemaphore;
    }
    Status status = Wait(freeSemaphore);
    if (status != UMC_OK) return status;

    std::lock_guard ring(m_RingLock);
    // Close may have run while this thread waited; the credit it took is handed back before
    // failing.
    if (m_iBuffers == 0) {
        freeSemaphore->release();
        return UMC_ERR_NOT_INITIALIZED;
    }
    const int32_t previous = m_iWriteIndex;
    m_iWriteIndex = Next(m_iWriteIndex, m_iBuffers);
    uint8_t* pixels = nullptr;
    // A pitch of zero or less means the surface could not be locked.
    const int32_t pitch = LockSurface(&pixels);
    if (pitch <= 0) {
        UndoBorrowLocked(previous, freeSemaphore);
        return UMC_ERR_ALLOC;
    }
    status = out->Init(m_OutDataTemplate.GetWidth(), m_OutDataTemplate.GetHeight(),
                       m_OutDataTemplate.GetColorFormat());
    if (status == UMC_OK) status = out->SetSurface(pixels, static_cast<size_t>(pitch));
    if (status != UMC_OK) {
        UnlockSurface();
        UndoBorrowLocked(previous, freeSemaphore);
        return status;
    }
    // Remembers the write index from before the borrow, so a null UnLockInputBuffer can roll back
    // to it.
    m_iLentAfter = previous;
    m_InputHeld = std::move(input);
    return UMC_OK;
}

Status BaseVideoRender::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    auto* picture = KitCast<VideoData>(in);
    {
        std::lock_guard ring(m_RingLock);
        // A write index of -1 means nothing was borrowed since Init or Reset.
        if (m_iWriteIndex == -1) return UMC_ERR_NOT_INITIALIZED;
        if (!picture) {
            // The lent buffer goes back unfilled, and the producer may borrow again.
            if (m_InputHeld.owns_lock()) {
                UnlockSurface();
                UndoBorrowLocked(m_iLentAfter, m_pFreeSemaphore);
                m_InputHeld.unlock();
            }
            return UMC_ERR_NULL_PTR;
        }
        // The render's size follows the last picture handed in.
        if (picture->GetWidth() != m_iWidth) m_iWidth = picture->GetWidth();
        if (picture->GetHeight() != m_iHeight) m_iHeight = picture->GetHeight();
        m_Slots[static_cast<size_t>(m_iWriteIndex)].time = picture->GetTime();
        UnlockSurface();
        // This credit lets GetRenderFrame take the slot just timed.
        if (m_pFilledSemaphore) m_pFilledSemaphore->release();
    }
    // Stop takes the ring lock itself, so it is called only after that lock is released.
    if (streamStatus == UMC_ERR_END_OF_STREAM) Stop();
    if (m_InputHeld.owns_lock()) m_InputHeld.unlock();
    return UMC_OK;
}

// The stop lock and m_bStopped make a second Stop return at once, until Init or Reset clears the
// flag.
Status BaseVideoRender::Stop() {
    std::lock_guard stopping(m_StopLock);
    if (m_bStopped) return UMC_OK;
    Status status = UMC_OK;
    std::shared_ptr<plat::Semaphore> freeSemaphore;
    std::shared_ptr<plat::Semaphore> filledSemaphore;
    bool markerPlaced = false;
    {
        std::lock_guard ring(m_RingLock);
        filledSemaphore = m_pFilledSemaphore;
        freeSemaphore = m_pFreeSemaphore;
        // With nothing written yet, slot 0 becomes the marker without borrowing, and the first
        // read lands on it.
        if (m_iWriteIndex == -1) {
            m_Slots[0].time = kTimeUnknown;
            markerPlaced = true;
        }
    }
    if (!markerPlaced) {
        // Waited for without the ring lock: the consumer needs it to free a buffer.
        status = Wait(freeSemaphore);
        if (status == UMC_OK) {
            std::lock_guard ring(m_RingLock);
            if (m_iBuffers > 0) {
                m_iWriteIndex = Next(m_iWriteIndex, m_iBuffers);
                m_Slots[static_cast<size_t>(m_iWriteIndex)].time = kTimeUnknown;
            }
        }
    }
    // Wakes the consumer to read the kTimeUnknown marker; this runs even if waiting for a free
    // buffer timed out.
    if (filledSemaphore) filledSemaphore->release();
    m_bStopped = true;
    return status;
}

Status BaseVideoRender::Reset() {
    std::lock_guard ring(m_RingLock);
    m_iReadIndex = m_iRenderedIndex = m_iWriteIndex = -1;
    m_iTaken = 0;
    m_bStopped = false;
    m_bRepositioning = false;
    m_bShow = true;
    // The new semaphore drops any filled credits still pending.
    m_pFilledSemaphore = std::make_shared<plat::Semaphore>(0, kSemaphoreMaximum);
    for (FrameSlot& slot : m_Slots) slot.time = kTimeUnknown;
    // A producer still waiting on the old semaphore is let go.
    if (m_pFreeSemaphore) m_pFreeSemaphore->release();
    m_pFreeSemaphore = std::make_shared<plat::Semaphore>(FreeCredits(m_iBuffers), kSemaphoreMaximum);
    return UMC_OK;
}

Status BaseVideoRender::GetRenderFrame(double* time) {
    if (!time) return UMC_ERR_NULL_PTR;
    // After Stop or PrepareForRePosition the call fails at once, without waiting.
    if (m_bStopped || m_bRepositioning) {
        *time = kTimeUnknown;
        return UMC_ERR_FAILED;
    }
    std::shared_ptr<plat::Semaphore> filledSemaphore;
    {
        std::lock_guard ring(m_RingLock);
        filledSemaphore = m_pFilledSemaphore;
    }
    const Status status = Wait(filledSemaphore);
    if (status != UMC_OK) {
        *time = kTimeUnknown;
        return status;
    }
    std::lock_guard ring(m_RingLock);
    if (m_iBuffers == 0) {
        *time = kTimeUnknown;
        return UMC_ERR_NOT_INITIALIZED;
    }
    m_iReadIndex = Next(m_iReadIndex, m_iBuffers);
    ++m_iTaken;
    *time = m_Slots[static_cast<size_t>(m_iReadIndex)].time;
    return UMC_OK;
}

Status BaseVideoRender::ResizeDisplay(const RenderRect& display, const RenderRect& range) {
    std::lock_guard ring(m_RingLock);
    ResizeDisplayLocked(display, range);
    return UMC_OK;
}

// Fits the picture in the display keeping its aspect, centres it, clips it to `range`, and snaps
// the horizontal edges to 16. For example, a 704x576 picture in display {0,0,352,300}: s =
// min(0.5, 0.52) = 0.5, so it is 352x288 at top (300 - 288) / 2 = 6, giving {0,6,352,294}.
void BaseVideoRender::ResizeDisplayLocked(const RenderRect& display, const RenderRect& range) {
    const auto dw = static_cast<int16_t>(display.right - display.left);
    const auto dh = static_cast<int16_t>(display.bottom - display.top);
    // A video without a size yet has an empty picture in the middle of the display.
    const double s = m_iWidth > 0 && m_iHeight > 0
                         ? std::min(static_cast<double>(dw) / m_iWidth, static_cast<double>(dh) / m_iHeight)
                         : 0.0;
    const auto pw = static_cast<int16_t>(std::trunc(s * m_iWidth));
    const auto ph = static_cast<int16_t>(std::trunc(s * m_iHeight));
    auto left = static_cast<int16_t>(display.left + (dw - pw) / 2);
    auto top = static_cast<int16_t>(display.top + (dh - ph) / 2);
    auto right = static_cast<int16_t>(left + pw);
    auto bottom = static_cast<int16_t>(top + ph);
    // A negative left edge is shifted to 0, and the right edge moves with it so the width is kept.
    if (left < 0) {
        right = static_cast<int16_t>(right - left);
        left = 0;
    }
    // The visibility test rounds the left edge up and the right edge down to multiples of 16.
    const bool visible = ((left + 15) & ~15) < range.right && range.left < (right & ~15) &&
                         top < range.bottom && range.top < bottom;
    if (visible) {
        left = std::max(left, range.left);
        right = std::min(right, range.right);
        top = std::max(top, range.top);
        bottom = std::min(bottom, range.bottom);
    } else {
        // Nothing here sets m_bShow back to true; only Init, Reset and Close do.
        m_bShow = false;
    }
    m_DstRect =
        RenderRect{static_cast<int16_t>(SnapTo16(left)), top, static_cast<int16_t>(SnapTo16(right)), bottom};
}

RenderRect BaseVideoRender::GetDestinationRect() {
    std::lock_guard ring(m_RingLock);
    return m_DstRect;
}

int32_t BaseVideoRender::GetBufferCount() {
    std::lock_guard ring(m_RingLock);
    return m_iBuffers;
}

// This only records the flag.
Status BaseVideoRender::SetFullWindowDraw(bool full) {
    m_bFullWindow = full;
    return UMC_OK;
}

// Holds GetRenderFrame off until Init or Reset clears the flag.
Status BaseVideoRender::PrepareForRePosition() {
    m_bRepositioning = true;
    return UMC_OK;
}

}  // namespace UMC
