#include "D3DVideoDriver.h"

#include <memory>
#include <new>

#include "BmpWriter.h"
#include "ColorSpaceConversion.h"
#include "DeferredPicture.h"
#include "ScaledRgbConversion.h"
#include "Sprite.h"
#include "Texture.h"
#include "Utf16.h"
#include "VideoDevice.h"

namespace UMC {
namespace {

constexpr uint32_t kBackground = 0xFF000000u;  // opaque black
constexpr uint32_t kUntinted = 0xFFFFFFFFu;

// One frame buffer: its texture, and the decoded picture that may still wait to be converted into
// it. Both handles of a slot (surface and texture) point at the same frame buffer.
struct DXFrameBuffer {
    std::unique_ptr<plat::Texture> texture;
    DeferredPicture waiting;
};

// The driver's own state, hung on the record.
struct DXVideoDriver {
    WindowHandle window = nullptr;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    float scaleX = 1.0f;  // frame size to window size, fixed when the buffers are created
    float scaleY = 1.0f;
    uint32_t background = kBackground;
    std::unique_ptr<plat::VideoDevice> device;
    std::unique_ptr<plat::Sprite> sprite;
    std::unique_ptr<plat::Texture> blank;  // drawn tinted black under blue back
    // Used by the drawing thread only.
    ColorSpaceConversion conversion;  // a waiting picture into its frame buffer
    ScaledRgbConversion scaler;       // a waiting picture straight into the back buffer
};

DXVideoDriver* Private(VideoDriver* driver) {
    return driver ? static_cast<DXVideoDriver*>(driver->priv) : nullptr;
}

DXFrameBuffer* AsFrameBuffer(void* handle) { return static_cast<DXFrameBuffer*>(handle); }

plat::Texture* AsTexture(void* handle) { return handle ? AsFrameBuffer(handle)->texture.get() : nullptr; }

// The frame buffer's texture holding its picture in RGB32 pixels; false when they could not be made.
bool ResolvePixels(DXVideoDriver& state, DXFrameBuffer& buffer) {
    plat::Texture& texture = *buffer.texture;
    return buffer.waiting.Resolve(state.conversion, texture.bits(), texture.pitch());
}

// Draws a frame whose picture still waits in the decoder's planes straight into the back buffer,
// scaled to the window; false when it has to be drawn from RGB32 pixels instead (a picture larger
// than the back buffer, or one the scaler refuses).
bool DrawFromPlanes(DXVideoDriver& state, const DXFrameBuffer& buffer) {
    const plat::Sprite::Size drawn = state.sprite->drawnSize(*buffer.texture);
    const plat::Texture& back = state.device->backBuffer();
    if (drawn.width <= 0 || drawn.height <= 0 || drawn.width > back.width() || drawn.height > back.height())
        return false;
    state.device->clearAround(drawn.width, drawn.height, state.background);
    return buffer.waiting.Scale(state.scaler, state.device->backBuffer().bits(), back.pitch(), drawn.width,
                                drawn.height);
}

}  // namespace

const VideoDrvSpec DXVideoDrvSpec = {
    .name = u"DX(video driver)",
    .recreateBuffersOnModeChange = 0,
    .memoryTypes = VIDEO_DRV_DRIVER_SURFACES,
    .Init = DXVideoDrvInit,
    .Close = DXVideoDrvClose,
    .CreateBuffers = DXVideoDrvCreateBuffers,
    .FreeBuffers = DXVideoDrvFreeBuffers,
    .LockSurface = DXVideoDrvLockSurface,
    .UnlockSurface = DXVideoDrvUnlockSurface,
    .RenderFrame = DXVideoDrvRenderFrame,
    .SetVideoMode = DXVideoDrvSetVideoMode,
    .GetWindow = DXVideoDrvGetWindow,
    .DeferSurface = DXVideoDrvDeferSurface,
};

Status DXVideoDrvInit(VideoDriver* driver, const VideoDrvParams* params) {
    if (!driver || !params) return UMC_ERR_NULL_PTR;
    auto state = std::unique_ptr<DXVideoDriver>(new (std::nothrow) DXVideoDriver);
    if (!state) return UMC_ERR_FAILED;
    driver->width = params->imageWidth;
    driver->height = params->imageHeight;
    driver->memoryType = VIDEO_DRV_DRIVER_SURFACES;
    driver->block = {};
    driver->spec = DXVideoDrvSpec;
    state->window = params->window;
    state->backBufferWidth = params->width;
    state->backBufferHeight = params->height;
    // What is created here goes with `state` when a step fails.
    state->device = plat::VideoDevice::create(params->window, params->width, params->height);
    if (!state->device) return UMC_ERR_FAILED;
    state->sprite = std::make_unique<plat::Sprite>(*state->device);
    state->blank = plat::Texture::create(params->imageWidth, params->imageHeight);
    if (!state->blank) return UMC_ERR_FAILED;
    driver->priv = state.release();
    return UMC_OK;
}

void DXVideoDrvClose(VideoDriver* driver) {
    delete Private(driver);  // blank texture, sprite, device
    if (driver) driver->priv = nullptr;
}

Status DXVideoDrvCreateBuffers(VideoDriver* driver, int32_t minCount, int32_t maxCount, void** surfaces,
                               void** textures, int32_t memoryType, const VideoDrvBlock* block) {
    DXVideoDriver* state = Private(driver);
    if (!surfaces || !textures || !state) return UMC_ERR_NULL_PTR;
    if (minCount > maxCount || maxCount <= 0 || (memoryType & driver->spec.memoryTypes) == 0)
        return UMC_ERR_FAILED;
    if (block) driver->block = *block;
    for (int32_t i = 0; i < maxCount; ++i) {
        std::unique_ptr<plat::Texture> texture = plat::Texture::create(driver->width, driver->height);
        textures[i] = texture ? new (std::nothrow) DXFrameBuffer{std::move(texture), {}} : nullptr;
        surfaces[i] = textures[i];
    }
    if (!surfaces[0]) return UMC_ERR_FAILED;
    const plat::Rect window = state->device->windowRect();
    state->scaleX = static_cast<float>(static_cast<uint32_t>(window.width())) /
                    static_cast<float>(static_cast<uint32_t>(AsTexture(surfaces[0])->width()));
    state->scaleY = static_cast<float>(static_cast<uint32_t>(window.height())) /
                    static_cast<float>(static_cast<uint32_t>(AsTexture(surfaces[0])->height()));
    return UMC_OK;
}

void DXVideoDrvFreeBuffers(VideoDriver* driver, int32_t count, void** surfaces, void** textures) {
    for (int32_t i = 0; i < count; ++i) {
        if (textures) {
            delete AsFrameBuffer(textures[i]);
            textures[i] = nullptr;
        }
        if (surfaces) surfaces[i] = nullptr;
    }
}

Status DXVideoDrvLockSurface(VideoDriver* driver, void* surface, VideoDrvLockInfo* info) {
    if (!Private(driver) || !info) return UMC_ERR_NULL_PTR;
    if (!surface) return UMC_OK;
    plat::Texture* texture = AsTexture(surface);
    AsFrameBuffer(surface)->waiting.Clear();  // written anew
    const plat::Texture::LockedRect locked = texture->lock();
    if (!locked.bits) return UMC_OK;  // the pitch stays 0, which the render takes as a failed lock
    *info = VideoDrvLockInfo{};
    info->pixels = locked.bits;
    info->pitch = static_cast<int32_t>(locked.pitch);  // the texture's own, not width x 4
    info->size = static_cast<size_t>(texture->height()) * locked.pitch;
    return UMC_OK;
}

Status DXVideoDrvUnlockSurface(VideoDriver* driver, void* surface) {
    if (!Private(driver)) return UMC_ERR_NULL_PTR;
    if (surface) AsTexture(surface)->unlock();
    return UMC_OK;
}

Status DXVideoDrvRenderFrame(VideoDriver* driver, void* surface, void* texture, const VideoDrvRect* dest) {
    DXVideoDriver* state = Private(driver);
    if (!state) return UMC_ERR_NULL_PTR;
    DXFrameBuffer* frame = AsFrameBuffer(surface);
    // The frame at the video's own size, also under blue back; a file that cannot be written is
    // dropped.
    if (std::optional<std::u16string> path = driver->screenshot.Take(); path && frame) {
        if (ResolvePixels(*state, *frame))
            plat::writeBmp(plat::toUtf8(*path), frame->texture->bits(), frame->texture->width(),
                           frame->texture->height(), frame->texture->pitch());
    }
    state->sprite->setTransform(state->scaleX, state->scaleY);
    DXFrameBuffer* picture = nullptr;
    const plat::Texture* drawn = nullptr;
    uint32_t tint = kUntinted;
    if (driver->shown == 1) {
        if (driver->blueBack == 1) {
            drawn = state->blank.get();
            tint = state->background;
        } else if ((picture = AsFrameBuffer(texture))) {
            drawn = picture->texture.get();
        }
    }
    if (picture && picture->waiting.IsWaiting() && !state->sprite->isIdentityFor(*drawn) &&
        DrawFromPlanes(*state, *picture)) {
        state->device->present();
        return UMC_OK;
    }
    if (picture && !ResolvePixels(*state, *picture)) drawn = nullptr;
    if (drawn && tint == kUntinted && state->sprite->isIdentityFor(*drawn)) {
        // The picture is what the back buffer would hold: the surface takes it directly.
        state->device->present(*drawn);
        return UMC_OK;
    }
    // Only what the picture leaves uncovered is cleared: a full-size picture is written once.
    const plat::Sprite::Size covered = drawn ? state->sprite->coveredSize(*drawn) : plat::Sprite::Size{};
    state->device->clearAround(covered.width, covered.height, state->background);
    if (drawn && !state->sprite->draw(*drawn, tint)) state->device->clear(state->background);
    // No surface registered any more: nothing shows; the next present looks again.
    state->device->present();
    return UMC_OK;
}

Status DXVideoDrvSetVideoMode(VideoDriver* driver, const VideoDrvRect* rect, int32_t fullScreen) {
    DXVideoDriver* state = Private(driver);
    if (!state || !rect) return UMC_ERR_NULL_PTR;
    state->backBufferWidth = rect->width;
    state->backBufferHeight = rect->height;
    return UMC_OK;
}

Status DXVideoDrvDeferSurface(VideoDriver* driver, void* surface, const VideoData* decoded, int32_t hint) {
    if (!Private(driver) || !surface || !decoded) return UMC_ERR_NULL_PTR;
    return AsFrameBuffer(surface)->waiting.Set(*decoded, hint, driver->width, driver->height)
               ? UMC_OK
               : UMC_ERR_UNSUPPORTED;
}

WindowHandle DXVideoDrvGetWindow(VideoDriver* driver) {
    DXVideoDriver* state = Private(driver);
    return state ? state->window : nullptr;
}

}  // namespace UMC
