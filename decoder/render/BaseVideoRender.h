// The frame ring of the video renders: up to eight frame buffers, a filled-buffer and a free-buffer
// semaphore pacing the producer (the video decode thread) and the consumer (the sync/render thread),
// the picture's place in the preview window and the show and stop states.
//
// At most N - 2 buffers (at least 1) are borrowed or filled-but-not-drawn at a time: the buffer on
// screen and the one being drawn are never written. Waits last at most 320 ms so that both threads
// see their stop flags.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "Semaphore.h"
#include "VideoRender.h"

namespace UMC {

struct FrameSlot {
    double time = 0;          // seconds; -1: none, or the end marker
    void* surface = nullptr;  // the driver's buffer
    void* aux = nullptr;      // the driver's second handle of the buffer
};

class BaseVideoRender : public VideoRender {
    UMC_CLASS_IDENTITY(BaseVideoRender, VideoRender)
public:
    static constexpr int32_t kMaxFrameBuffers = 8;
    static constexpr uint32_t kWaitMs = 320;

    BaseVideoRender() = default;
    ~BaseVideoRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    // Producer thread: the lock stays held from a successful LockInputBuffer to UnLockInputBuffer.
    Status LockInputBuffer(MediaData* out) override;
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    Status Stop() override;
    Status Reset() override;
    Status GetRenderFrame(double* time) override;
    Status ResizeDisplay(const RenderRect& display, const RenderRect& range) override;
    Status ScreenShot(const char16_t* path) override { return UMC_OK; }
    Status SetBlueBack(bool on) override { return UMC_OK; }
    Status SetFullWindowDraw(bool full) override;
    bool IsSurfaceShown() override { return m_bShow; }
    void ShowSurface() override { m_bShow = true; }
    void HideSurface() override { m_bShow = false; }
    Status PrepareForRePosition() override;
    Status InitRender(MediaReceiverParams* params) override { return Init(params); }

    RenderRect GetDestinationRect();
    int32_t GetBufferCount();

protected:
    // Free-buffer credits of a ring of n buffers.
    static int64_t FreeCredits(int32_t n) { return n > 2 ? n - 2 : 1; }
    static Status Wait(const std::shared_ptr<plat::Semaphore>& semaphore);
    // Producer thread: whether it holds a lent buffer (between LockInputBuffer and UnLockInputBuffer).
    bool IsBufferLent() const { return m_InputHeld.owns_lock(); }
    // Called with the ring lock held.
    void ResizeDisplayLocked(const RenderRect& display, const RenderRect& range);

    std::mutex m_RingLock;
    std::array<FrameSlot, kMaxFrameBuffers> m_Slots{};  // guarded by m_RingLock
    int32_t m_iBuffers = 0;                             // N; guarded by m_RingLock
    int32_t m_iReadIndex = -1;                          // guarded by m_RingLock
    int32_t m_iRenderedIndex = -1;                      // guarded by m_RingLock
    int32_t m_iWriteIndex = -1;                         // guarded by m_RingLock
    // Buffers GetRenderFrame took whose free-buffer credits RenderFrame has not given back yet.
    int32_t m_iTaken = 0;                                 // guarded by m_RingLock
    std::shared_ptr<plat::Semaphore> m_pFilledSemaphore;  // replaced under m_RingLock
    std::shared_ptr<plat::Semaphore> m_pFreeSemaphore;    // replaced under m_RingLock
    int32_t m_iWidth = 10;                                // guarded by m_RingLock
    int32_t m_iHeight = 10;                               // guarded by m_RingLock
    RenderRect m_DstRect{};                               // guarded by m_RingLock
    std::atomic<bool> m_bShow{true};
    std::atomic<bool> m_bFullWindow{true};
    std::atomic<bool> m_bStopped{false};
    std::atomic<bool> m_bRepositioning{false};
    // Serialises the producer's borrow and return against changes of the buffers (SetFullScreen).
    std::mutex m_InputLock;

private:
    // Called with the ring lock held: the buffer at the write index goes back as if never lent.
    void UndoBorrowLocked(int32_t previousWriteIndex, const std::shared_ptr<plat::Semaphore>& freeSemaphore);

    std::unique_lock<std::mutex> m_InputHeld;  // producer thread only: held between Lock and UnLock
    int32_t m_iLentAfter = -1;                 // the write index before the lent buffer; m_RingLock
    std::mutex m_StopLock;                     // one Stop at a time
};

}  // namespace UMC
