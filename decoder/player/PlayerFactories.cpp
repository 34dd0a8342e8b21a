/*
 * The default PlayerFactories: each virtual method passes its arguments unchanged to the UMC
 * factory function of the same name and returns that function's status or object. The player
 * therefore builds from the real factories unless a derived set overrides a method.
 * CreateClockRender is the one method with its own body: it constructs a NULLAudioRender directly
 * instead of calling a UMC factory. None of the methods keeps state, so the set can be shared by
 * every build.
 */
#include "PlayerFactories.h"

#include <new>

#include "NULLAudioRender.h"
#include "PipelineFactories.h"

// The reader comes back through `reader`; the returned status is whatever the UMC factory reports,
// untouched.
UMC::Status PlayerFactories::CreateDataReader(UMC::StreamRingSlot* streamRing, UMC::StreamRingSlot* pcmRing,
                                              UMC::KitObject* context, int32_t kind,
                                              UMC::DataReader** reader) {
    return UMC::CreateDataReader(streamRing, pcmRing, context, kind, reader);
}

// The full splitter build for a known `systemType`, with optional byte blocks for stream data and
// PCM and their lengths; `structureChanged` goes through as given.
UMC::Status PlayerFactories::CreateSplitter(int32_t systemType, UMC::DataReader* reader, uint32_t flags,
                                            UMC::StreamDescription* description, const void* data,
                                            int32_t length, const void* pcm, int32_t pcmLength, bool live,
                                            uint32_t videoPid, uint32_t audioPid, UMC::Splitter** splitter,
                                            UMC::StructureChange* structureChanged) {
    return UMC::CreateSplitter(systemType, reader, flags, description, data, length, pcm, pcmLength, live,
                               videoPid, audioPid, splitter, structureChanged);
}

// Unlike CreateSplitter, this takes no system type and no data or PCM blocks; which splitter comes
// out is left to the UMC function.
UMC::Status PlayerFactories::CreateSplitterByDetection(UMC::DataReader* reader, uint32_t flags,
                                                       UMC::StreamDescription* description, bool live,
                                                       uint32_t videoPid, uint32_t audioPid,
                                                       UMC::Splitter** splitter,
                                                       UMC::StructureChange* structureChanged) {
    return UMC::CreateSplitterByDetection(reader, flags, description, live, videoPid, audioPid, splitter,
                                          structureChanged);
}

// One call yields three objects, the codec, its dual-threaded wrapper and the buffer, which the
// Pipeline then owns through separate pointers and deletes wrapper first.
UMC::Status PlayerFactories::InitAudioPipeline(const UMC::AudioStreamInfo& info, UMC::MediaData* record,
                                               UMC::BaseCodec** codec, UMC::DualThreadedCodec** wrapper,
                                               UMC::MediaBuffer** buffer) {
    return UMC::InitAudioPipeline(info, record, codec, wrapper, buffer);
}

// The sound's format comes from `info`; `kind` and `fileName` reach the UMC factory unchanged.
UMC::Status PlayerFactories::CreateAudioRender(const UMC::AudioStreamInfo& info, UMC::ModuleContext* context,
                                               int32_t kind, const char16_t* fileName,
                                               UMC::AudioRender** render) {
    return UMC::CreateAudioRender(info, context, kind, fileName, render);
}

// Returns the object itself rather than a status, and it is of the BaseCodec type that
// InitVideoDecoder takes as `postProcessing`.
UMC::BaseCodec* PlayerFactories::CreatePostProcessing(int32_t outputColorFormat) {
    return UMC::CreatePostProcessing(outputColorFormat);
}

UMC::Status PlayerFactories::InitVideoDecoder(const UMC::VideoStreamInfo& info, UMC::MediaData* record,
                                              int32_t interpolation, int32_t deinterlacing, int32_t threads,
                                              uint32_t flags, UMC::BaseCodec* postProcessing,
                                              UMC::VideoDecoder** decoder) {
    return UMC::InitVideoDecoder(info, record, interpolation, deinterlacing, threads, flags, postProcessing,
                                 decoder);
}

// `width`, `height` and `display` pass through unchanged with the render's `kind` and flags.
UMC::Status PlayerFactories::InitVideoRender(UMC::ModuleContext* context, UMC::ColorFormat format,
                                             uint32_t flags, int32_t kind, const char16_t* fileName,
                                             int32_t width, int32_t height, const UMC::RenderRect& display,
                                             UMC::VideoRender** render) {
    return UMC::InitVideoRender(context, format, flags, kind, fileName, width, height, display, render);
}

UMC::AudioRender* PlayerFactories::CreateClockRender(double startTime, plat::Clock& clock) {
    // With std::nothrow a failed allocation yields a null pointer instead of an exception, so the
    // caller has to check the result; a render stored in Pipeline::audioRender is later stopped
    // and deleted by TearDown.
    return new (std::nothrow) UMC::NULLAudioRender(startTime, clock);
}
