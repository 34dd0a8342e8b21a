// The video render factory: the preview render of the asked kind, or the null render in its place
// so that a pipeline without a picture still plays; and the console lines naming what was made.
#include <memory>
#include <new>

#include "DXVideoRender.h"
#include "FWVideoRender.h"
#include "Log.h"
#include "NullVideoRender.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

namespace {

// The preview render on the context's window; null when it cannot be made or initialised.
VideoRender* MakeDXRender(const VideoRenderParams& params, ModuleContext* context) {
    std::unique_ptr<DXVideoRender> made(new (std::nothrow) DXVideoRender());
    if (!made) return nullptr;
    DXVideoRenderParams dxParams;
    static_cast<VideoRenderParams&>(dxParams) = params;
    if (auto* window = KitCast<WindowContext>(context)) dxParams.m_hWnd = window->m_hWnd;
    return made->Init(&dxParams) == UMC_OK ? made.release() : nullptr;
}

}  // namespace

Status CreateVideoRender(VideoRenderParams& params, ModuleContext* context, int32_t kind,
                         VideoRender** render, int32_t* madeKind) {
    delete *render;
    *render = nullptr;
    if (kind == DEFAULT_VIDEO_RENDER || kind == DX_VIDEO_RENDER) {
        *render = MakeDXRender(params, context);
        *madeKind = kind;
    }
    if (kind == FW_VIDEO_RENDER) {
        // The file writer needs its file: without one it is no render at all.
        std::unique_ptr<FWVideoRender> writer(new (std::nothrow) FWVideoRender());
        if (!writer) return UMC_ERR_ALLOC;
        if (writer->Init(&params) != UMC_OK) return UMC_ERR_INIT;
        *render = writer.release();
        *madeKind = kind;
    }
    if (*render) return UMC_OK;
    std::unique_ptr<NULLVideoRender> null(new (std::nothrow) NULLVideoRender());
    if (!null) return UMC_ERR_ALLOC;
    if (null->Init(&params) != UMC_OK) return UMC_ERR_INIT;
    *render = null.release();
    *madeKind = NULL_VIDEO_RENDER;
    return UMC_OK;
}

std::string VideoRenderLogLines(bool made, int32_t kind, int32_t format) {
    std::string lines;
    if (made) lines.append("Video Render :\t\t").append(VideoRenderName(kind)).append("\n");
    return lines.append("-RenderFormat:\t\t").append(ColorFormatName(format)).append("\n");
}

Status InitVideoRender(ModuleContext* context, ColorFormat format, uint32_t flags, int32_t kind,
                       const char16_t* fileName, int32_t width, int32_t height, const RenderRect& display,
                       VideoRender** render) {
    delete *render;
    *render = nullptr;
    FWVideoRenderParams params;
    params.color_format = format;
    params.width = width;
    params.height = height;
    // A size or format the template cannot describe leaves it empty; the render then takes the
    // size from the parameters.
    (void)params.out_data_template.Init(width, height, format);
    params.disp = display;
    params.range = display;
    params.lFlags = flags;
    if (fileName) params.m_FileName = fileName;
    auto* window = KitCast<WindowContext>(context);
    if (window) params.m_bAppend = window->m_bAppendToFiles && window->m_bVideoFileOpened;

    int32_t madeKind = kind;
    const Status status = CreateVideoRender(params, context, kind, render, &madeKind);
    if (status == UMC_OK && madeKind == FW_VIDEO_RENDER && window) window->m_bVideoFileOpened = true;
    // The host's stdout is its own (decode-run prints its event lines there): the lines go to the log.
    const std::string lines = VideoRenderLogLines(*render != nullptr, madeKind, format);
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        plat::log(plat::LogLevel::Info, "render", "%s", lines.substr(at, end - at).c_str());
    if (status != UMC_OK && (width <= 0 || height <= 0))
        plat::log(plat::LogLevel::Error, "render",
                  "no picture size: the track does not say its pictures' size before they are decoded, "
                  "and no render can be made without it");
    else if (status != UMC_OK)
        plat::log(plat::LogLevel::Error, "render", "no render can be made for %dx%d pictures", width, height);
    return status;
}

}  // namespace UMC
