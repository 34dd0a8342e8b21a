// The exports of the decoder library (the 30 the program binds and one for the tools): one decoder object for
// the library's lifetime, and one API lock (recursive) that every export holds for its whole body, the
// getters too. Only DecoderSetStream with a length of 0 returns at once without it. The monitor thread only
// tries it (to rebuild a live stream that changed), never waits for it.
#include "AvLogRoute.h"
#include "DecoderApi.h"
#include "DecoderContext.h"

namespace {

// A function-local static, so it is built on its first call, with initialization the language
// makes thread-safe, and lives until static destruction when the library unloads. Being in the
// unnamed namespace, it is reached only from this file. g_ContextConstructed calls it during this
// file's static initialization, after g_AvLogRouted, so the context is built after libav's log is
// routed and, since statics are destroyed in reverse order, is torn down before the route is
// restored.
decoder::DecoderContext& context() {
    static decoder::DecoderContext instance;
    return instance;
}

// libav's messages go through the platform log while the library is loaded.
struct AvLogRouted {
    // The route covers exactly this object's lifetime, from the library's static initialization to
    // its static destruction.
    AvLogRouted() { UMC::RouteAvLogToPlatformLog(); }
    ~AvLogRouted() { UMC::RestoreAvLog(); }
};
// Its definition comes before g_ContextConstructed, and namespace-scope objects of one file are
// initialized in definition order.
const AvLogRouted g_AvLogRouted;

// Constructed when the library is loaded, like the library's one application object.
[[maybe_unused]] const bool g_ContextConstructed = (context(), true);

// Runs fn on the context with the API lock held from before fn starts until its return value is
// built; lock_guard releases the lock on return or on an exception. The return type is deduced
// from fn, so the same helper serves the int exports and the two double getters. Because the lock
// is recursive, an export reached again on the same thread while the lock is held does not block.
template <class Fn>
auto locked(Fn&& fn) {
    decoder::DecoderContext& c = context();
    std::lock_guard lock(c.ApiLock());
    return fn(c);
}

}  // namespace

using decoder::DecoderContext;

DECODER_API int DecoderCreate(WindowHandle notify, WindowHandle preview, uint32_t message,
                              const GUID* soundDevice, int separateAudio, int audioRenderKind) {
    // The arguments are captured by reference and passed on unchanged; any check of the handles,
    // the GUID pointer or the flags is left to DecoderContext::Create.
    return locked([&](DecoderContext& c) {
        return c.Create(notify, preview, message, soundDevice, separateAudio, audioRenderKind);
    });
}

DECODER_API int DecoderDestroy() {
    // Returns 1 even when nothing was created, which the tests' set-up relies on.
    return locked([](DecoderContext& c) { return c.Destroy(); });
}

DECODER_API int DecoderSetLevelMeterCallBackFunc(LevelMeterCallBackFunc callback) {
    return locked([&](DecoderContext& c) { return c.SetLevelMeterCallBackFunc(callback); });
}

DECODER_API int DecoderSetImageBitsCallBackFunc(ImageBitsCallBackFunc callback) {
    return locked([&](DecoderContext& c) { return c.SetImageBitsCallBackFunc(callback); });
}

DECODER_API int DecoderPlayFile(const char16_t* path) {
    return locked([&](DecoderContext& c) { return c.PlayFile(path); });
}

DECODER_API int DecoderSetStreamType(int decoderStreamType, const StreamFormatRecord* format) {
    return locked([&](DecoderContext& c) { return c.SetStreamType(decoderStreamType, format); });
}

DECODER_API int DecoderSetStream(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength) {
    // Checked before locking, so a zero-length call never waits on the API lock and returns 0 even
    // before DecoderCreate, without reaching the context. Only exactly 0 takes this path; a
    // negative length, and any pcm and pcmLength, go to SetStream under the lock.
    if (length == 0) return 0;
    return locked([&](DecoderContext& c) { return c.SetStream(data, length, pcm, pcmLength); });
}

DECODER_API int DecoderPlayStream() {
    return locked([](DecoderContext& c) { return c.PlayStream(); });
}

DECODER_API int DecoderGetStreamingInit() {
    return locked([](DecoderContext& c) { return c.GetStreamingInit(); });
}

DECODER_API int DecoderStop() {
    return locked([](DecoderContext& c) { return c.Stop(); });
}

DECODER_API int DecoderPause() {
    return locked([](DecoderContext& c) { return c.Pause(); });
}

DECODER_API int DecoderReset(int stopFirst) {
    return locked([&](DecoderContext& c) { return c.Reset(stopFirst); });
}

DECODER_API int DecoderSetPreviewWnd(WindowHandle preview) {
    return locked([&](DecoderContext& c) { return c.SetPreviewWnd(preview); });
}

DECODER_API int DecoderSetChangeMessage(uint32_t message) {
    return locked([&](DecoderContext& c) { return c.SetChangeMessage(message); });
}

DECODER_API int DecoderSetPreviewSize(int left, int top, int right, int bottom) {
    return locked([&](DecoderContext& c) { return c.SetPreviewSize(left, top, right, bottom); });
}

DECODER_API int DecoderSetPlaySpeed(double speed) {
    // The export forwards to ApplyPlaySpeed and, like the others, returns the context method's
    // value as is.
    return locked([&](DecoderContext& c) { return c.ApplyPlaySpeed(speed); });
}

// The value is read under the same lock the setter takes, so it is never read while another
// thread's DecoderSetUserOffsetAudioDelay is running.
DECODER_API double DecoderGetUserOffsetAudioDelay() {
    return locked([](DecoderContext& c) { return c.GetUserOffsetAudioDelay(); });
}

DECODER_API int DecoderSetUserOffsetAudioDelay(double seconds) {
    return locked([&](DecoderContext& c) { return c.SetUserOffsetAudioDelay(seconds); });
}

DECODER_API double DecoderGetAudioDelay() {
    return locked([](DecoderContext& c) { return c.GetAudioDelay(); });
}

DECODER_API int DecoderIsCreated() {
    return locked([](DecoderContext& c) { return c.IsCreated(); });
}

DECODER_API int DecoderIsPlaying() {
    return locked([](DecoderContext& c) { return c.IsPlaying(); });
}

DECODER_API int DecoderSetPreviewEnabled(int enabled) {
    return locked([&](DecoderContext& c) { return c.SetPreviewEnabled(enabled); });
}

DECODER_API int DecoderGetAudioMute() {
    return locked([](DecoderContext& c) { return c.GetAudioMute(); });
}

DECODER_API int DecoderSetAudioMute(int mute, int delayChunks) {
    return locked([&](DecoderContext& c) { return c.SetAudioMute(mute, delayChunks); });
}

DECODER_API int DecoderSetAudioVolume(float volume) {
    return locked([&](DecoderContext& c) { return c.SetAudioVolume(volume); });
}

DECODER_API int DecoderScreenShot(const char16_t* path) {
    return locked([&](DecoderContext& c) { return c.ScreenShot(path); });
}

DECODER_API int DecoderGetBlueBack() {
    return locked([](DecoderContext& c) { return c.GetBlueBack(); });
}

DECODER_API int DecoderSetBlueBack(int on) {
    return locked([&](DecoderContext& c) { return c.SetBlueBack(on); });
}

DECODER_API int DecoderSetVSMode(int mode) {
    return locked([&](DecoderContext& c) { return c.SetVSMode(mode); });
}

DECODER_API int DecoderSetInvalidBreak(int on) {
    return locked([&](DecoderContext& c) { return c.SetInvalidBreak(on); });
}

DECODER_API int DecoderSetFileWriters(const char16_t* videoPath, const char16_t* audioPath) {
    return locked([&](DecoderContext& c) { return c.SetFileWriters(videoPath, audioPath); });
}
