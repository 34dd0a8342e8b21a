// The audio render factory: the render of the asked kind, initialised with the player's audio
// stream information and window context.
#include <memory>

#include "FWAudioRender.h"
#include "ModuleContext.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

Status CreateAudioRender(const AudioStreamInfo& info, ModuleContext* context, int32_t kind,
                         const char16_t* fileName, AudioRender** render) {
    delete *render;
    *render = nullptr;
    const AudioRenderKind& row = FindAudioRenderKind(kind);
    // A kind not built in this system yields no render, answered as a render that could not be made.
    if (!row.create) return UMC_ERR_ALLOC;
    std::unique_ptr<AudioRender> made(row.create());
    const std::unique_ptr<AudioRenderParams> params(row.createParams());
    if (!made || !params) return UMC_ERR_ALLOC;
    params->info = info;
    params->pModuleContext = context;
    auto* window = KitCast<WindowContext>(context);
    auto* file = KitCast<FWAudioRenderParams>(params.get());
    if (file && fileName) {
        file->m_FileName = fileName;
        if (window) file->m_bAppend = window->m_bAppendToFiles && window->m_bAudioFileOpened;
    }
    if (made->Init(params.get()) != UMC_OK) return UMC_ERR_FAILED;
    if (file && window) window->m_bAudioFileOpened = true;
    *render = made.release();
    return UMC_OK;
}

}  // namespace UMC
