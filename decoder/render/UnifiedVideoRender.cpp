/*
 * Runs a video render through a video driver's function table, with null entries replaced by
 * defaults. Init starts the driver and fills the frame ring. RenderFrame takes the slot
 * GetRenderFrame picked and draws it outside the ring lock, then returns the taken buffers to the
 * producer. The ring lock guards the slots and indices, and the draw lock keeps driver draws one
 * at a time. Close and SetFullScreen hold both locks while they free buffers.
 */
#include "UnifiedVideoRender.h"

#include <string_view>

namespace UMC {

// Calls this class's Close explicitly, so the buffers and the driver are released here.
UnifiedVideoRender::~UnifiedVideoRender() { UnifiedVideoRender::Close(); }

Status UnifiedVideoRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<UnifiedVideoRenderParams>(params);
    if (!p || !p->pDrvSpec) return UMC_ERR_NULL_PTR;
    // The table is copied into the render, so the caller's table only needs to live through this
    // call.
    m_Driver.spec = *p->pDrvSpec;
    if (m_Driver.spec.Init) {
        const Status status = m_Driver.spec.Init(&m_Driver, p->pDrvParams);
        if (status != UMC_OK) return status;
    }
    {
        std::lock_guard ring(m_RingLock);
        // Buffers are made before BaseVideoRender::Init runs. If the driver's Init or buffer
        // creation fails, the base is never initialised.
        const Status status = CreateBuffersLocked(p->iMemoryType, p->pBlock);
        if (status != UMC_OK) return status;
    }
    return BaseVideoRender::Init(params);
}

Status UnifiedVideoRender::InitOutputTemplate(const VideoRenderParams& params) {
    if (params.out_data_template.GetColorFormat() == NONE)
        return m_OutDataTemplate.Init(params.width, params.height, params.color_format);
    m_OutDataTemplate = params.out_data_template;
    return UMC_OK;
}

Status UnifiedVideoRender::InitWithDriver(const VideoRenderParams& params, const VideoDrvSpec& spec,
                                          int32_t memoryType, const VideoDrvBlock* block,
                                          WindowHandle window) {
    UnifiedVideoRenderParams unified;
    static_cast<VideoRenderParams&>(unified) = params;
    // Turns the display's exclusive right and bottom edges into a width and height. For example,
    // left 10 and right 650 give width 640.
    const VideoDrvParams driverParams{params.disp.left,
                                      params.disp.top,
                                      params.disp.right - params.disp.left,
                                      params.disp.bottom - params.disp.top,
                                      m_OutDataTemplate.GetWidth(),
                                      m_OutDataTemplate.GetHeight(),
                                      window};
    unified.pDrvSpec = &spec;
    unified.iMemoryType = memoryType;
    unified.pBlock = block;
    // These pointers refer to locals of this call, so Init and the driver have to copy whatever
    // they keep.
    unified.pDrvParams = &driverParams;
    return UnifiedVideoRender::Init(&unified);
}

Status UnifiedVideoRender::CreateBuffersLocked(int32_t memoryType, const VideoDrvBlock* block) {
    void* surfaces[kMaxFrameBuffers] = {};
    void* aux[kMaxFrameBuffers] = {};
    const Status status = m_Driver.spec.CreateBuffers
                              ? m_Driver.spec.CreateBuffers(&m_Driver, kMinFrameBuffers, kMaxFrameBuffers,
                                                            surfaces, aux, memoryType, block)
                              : UMC_OK;
    // Counts only leading non-null surfaces. Surfaces at 0, 1 and 2 followed by a null at 3 give 3
    // buffers, even when slot 4 is set. Every slot is still stored so FreeBuffersLocked can
    // release it.
    m_iBuffers = 0;
    for (int32_t i = 0; i < kMaxFrameBuffers; ++i) {
        m_Slots[static_cast<size_t>(i)].surface = surfaces[i];
        m_Slots[static_cast<size_t>(i)].aux = aux[i];
        if (m_iBuffers == i && surfaces[i]) m_iBuffers = i + 1;
    }
    // A table without CreateBuffers leaves every surface null, so its Init ends in UMC_ERR_FAILED.
    if (status != UMC_OK) return status;
    // One buffer on screen and one to lend is the least a ring can work with.
    return m_iBuffers >= 2 ? UMC_OK : UMC_ERR_FAILED;
}

// Every slot, not only the leading N: buffers a driver created after a missing one are freed too.
void UnifiedVideoRender::FreeBuffersLocked() {
    void* surfaces[kMaxFrameBuffers];
    void* aux[kMaxFrameBuffers];
    for (int32_t i = 0; i < kMaxFrameBuffers; ++i) {
        surfaces[i] = m_Slots[static_cast<size_t>(i)].surface;
        aux[i] = m_Slots[static_cast<size_t>(i)].aux;
    }
    if (m_Driver.spec.FreeBuffers) m_Driver.spec.FreeBuffers(&m_Driver, kMaxFrameBuffers, surfaces, aux);
    for (FrameSlot& slot : m_Slots) slot.surface = slot.aux = nullptr;
}

Status UnifiedVideoRender::Close() {
    {
        // Taking both locks means no draw and no ring access is in flight while the surfaces and
        // the driver go away.
        std::scoped_lock locks(m_DrawLock, m_RingLock);
        FreeBuffersLocked();
        if (m_Driver.spec.Close) m_Driver.spec.Close(&m_Driver);
    }
    return BaseVideoRender::Close();
}

VideoDrvRect UnifiedVideoRender::DestinationLocked() const {
    return VideoDrvRect{m_DstRect.left, m_DstRect.top, m_DstRect.right - m_DstRect.left,
                        m_DstRect.bottom - m_DstRect.top};
}

Status UnifiedVideoRender::Draw(void* surface, void* aux, const VideoDrvRect* dest) {
    std::lock_guard draw(m_DrawLock);
    m_Driver.shown = m_bShow ? 1 : 0;
    return m_Driver.spec.RenderFrame ? m_Driver.spec.RenderFrame(&m_Driver, surface, aux, dest) : UMC_OK;
}

Status UnifiedVideoRender::RenderFrame() {
    FrameSlot slot;
    int32_t index = -1;
    int32_t taken = 0;
    VideoDrvRect dest;
    std::shared_ptr<plat::Semaphore> freeSemaphore;
    {
        std::lock_guard ring(m_RingLock);
        if (m_iReadIndex == -1) return UMC_ERR_NOT_INITIALIZED;
        index = m_iReadIndex;
        slot = m_Slots[static_cast<size_t>(index)];
        // Only what GetRenderFrame took goes back to the producer: a redraw (the blue-back switch)
        // gives back nothing, or the producer would overwrite the picture on screen.
        taken = m_iTaken;
        m_iTaken = 0;
        freeSemaphore = m_pFreeSemaphore;
        dest = DestinationLocked();
    }
    // Drawing happens outside the ring lock so the producer can keep lending and returning buffers
    // during a slow draw. A full-window draw passes no destination.
    const Status status = Draw(slot.surface, slot.aux, m_bFullWindow ? nullptr : &dest);
    if (status == UMC_OK) {
        std::lock_guard ring(m_RingLock);
        // Only a successful draw becomes the frame ShowLastFrame repeats.
        m_iRenderedIndex = index;
    }
    // The semaphore copy taken under the lock keeps it alive for this release even if the ring
    // replaces it meanwhile.
    if (taken > 0 && freeSemaphore) freeSemaphore->release(taken);
    return status;
}

Status UnifiedVideoRender::ShowLastFrame() {
    FrameSlot slot;
    VideoDrvRect dest;
    {
        std::lock_guard ring(m_RingLock);
        if (m_iRenderedIndex == -1) return UMC_ERR_NOT_INITIALIZED;
        slot = m_Slots[static_cast<size_t>(m_iRenderedIndex)];
        dest = DestinationLocked();
    }
    // A hidden surface or a driver that cannot draw counts as success and draws nothing.
    if (!m_bShow || !m_Driver.spec.RenderFrame) return UMC_OK;
    return Draw(slot.surface, slot.aux, &dest);
}

Status UnifiedVideoRender::SetFullScreen(void* context, bool full) {
    std::lock_guard input(m_InputLock);
    std::lock_guard ring(m_RingLock);
    if (!m_Driver.spec.SetVideoMode) return UMC_OK;
    const VideoDrvRect dest = DestinationLocked();
    Status status = m_Driver.spec.SetVideoMode(&m_Driver, &dest, full ? 1 : 0);
    if (status == UMC_OK && m_Driver.spec.recreateBuffersOnModeChange == 1) {
        std::lock_guard draw(m_DrawLock);
        FreeBuffersLocked();
        // For the generic allocator this passes the driver's own block, which FreeBuffersLocked
        // has just emptied. The same frame size and alignment therefore get a fresh allocation.
        status = CreateBuffersLocked(m_Driver.memoryType, &m_Driver.block);
    }
    return status;
}

Status UnifiedVideoRender::ScreenShot(const char16_t* path) {
    // A null path and one of 260 or more UTF-16 units both give UMC_ERR_NULL_PTR. The picture is
    // only taken at the next draw.
    if (!path || !m_Driver.screenshot.Request(std::u16string_view(path))) return UMC_ERR_NULL_PTR;
    return UMC_OK;
}

Status UnifiedVideoRender::SetBlueBack(bool on) {
    m_Driver.blueBack = on ? 1 : 0;
    // A redraw from here takes no buffers, so it gives none back. Switching blue back off does not
    // redraw.
    if (on) RenderFrame();  // the black picture shows at once
    return UMC_OK;
}

int32_t UnifiedVideoRender::LockSurface(uint8_t** pixels) {
    if (!pixels || m_iWriteIndex == -1) return 0;
    void* surface = m_Slots[static_cast<size_t>(m_iWriteIndex)].surface;
    VideoDrvLockInfo info;
    info.pixels = surface;
    info.size = m_Driver.block.frameSize;
    // A driver lock that fails means nothing is locked. With system memory its info is not used
    // any further, and the pointer and pitch come from the layout below.
    if (m_Driver.spec.LockSurface && m_Driver.spec.LockSurface(&m_Driver, surface, &info) != UMC_OK) return 0;
    if (m_Driver.memoryType == VIDEO_DRV_DRIVER_SURFACES) {
        if (!m_Driver.spec.LockSurface) return 0;
        *pixels = static_cast<uint8_t*>(info.pixels);
        return info.pitch;
    }
    // System memory: the frame lies in the buffer as the output template lays it out.
    VideoData layout;
    const VideoDrvBlock& block = m_Driver.block;
    // The layout uses the driver's image size, the template's colour format and the block's
    // alignment, matching the way NULLVideoRender sized each frame.
    if (layout.Init(m_Driver.width, m_Driver.height, m_OutDataTemplate.GetColorFormat()) != UMC_OK ||
        layout.SetBuffer(static_cast<uint8_t*>(surface), block.frameSize, block.alignment) != UMC_OK)
        return 0;
    *pixels = layout.GetPlanePointer(0);
    return static_cast<int32_t>(layout.GetPlanePitch(0));
}

bool UnifiedVideoRender::UnlockSurface() {
    if (m_iWriteIndex == -1) return false;
    // Without a driver unlock there is nothing to release, so the surface counts as unlocked.
    if (!m_Driver.spec.UnlockSurface) return true;
    void* surface = m_Slots[static_cast<size_t>(m_iWriteIndex)].surface;
    return m_Driver.spec.UnlockSurface(&m_Driver, surface) == UMC_OK;
}

Status UnifiedVideoRender::DeferConversion(const VideoData& decoded, int32_t hint) {
    if (!m_Driver.spec.DeferSurface) return UMC_ERR_UNSUPPORTED;
    std::lock_guard ring(m_RingLock);
    // Deferring only applies to a buffer currently lent to the producer.
    if (m_iWriteIndex == -1 || !IsBufferLent()) return UMC_ERR_NOT_INITIALIZED;
    return m_Driver.spec.DeferSurface(&m_Driver, m_Slots[static_cast<size_t>(m_iWriteIndex)].surface,
                                      &decoded, hint);
}

WindowHandle UnifiedVideoRender::GetWindow() {
    return m_Driver.spec.GetWindow ? m_Driver.spec.GetWindow(&m_Driver) : nullptr;
}

Status UnifiedVideoRender::RunEventLoop() {
    return m_Driver.spec.RunEventLoop ? m_Driver.spec.RunEventLoop(&m_Driver) : UMC_OK;
}

}  // namespace UMC
