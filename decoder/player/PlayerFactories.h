// The pipeline factories as the player calls them, behind one interface so that tests can build
// the player's pipeline from stand-ins. The default set forwards to the real factories.
#pragma once

#include <cstdint>

#include "AudioRender.h"
#include "BaseCodec.h"
#include "Clock.h"
#include "DataReader.h"
#include "DualThreadedCodec.h"
#include "MediaBuffer.h"
#include "ModuleContext.h"
#include "Splitter.h"
#include "StreamReader.h"
#include "StructureChange.h"
#include "VideoDecoder.h"
#include "VideoRender.h"

// Every method is virtual with a forwarding default, so a test set derives from this class and
// overrides only the factories it replaces with its own objects.
class PlayerFactories {
public:
    // Virtual so that a derived set can be deleted through a PlayerFactories pointer.
    virtual ~PlayerFactories() = default;

    // Except for CreatePostProcessing and CreateClockRender, each method reports success through
    // UMC::Status and hands its object back through a pointer-to-pointer argument.
    virtual UMC::Status CreateDataReader(UMC::StreamRingSlot* streamRing, UMC::StreamRingSlot* pcmRing,
                                         UMC::KitObject* context, int32_t kind, UMC::DataReader** reader);
    // Takes an explicit system type plus optional data and PCM blocks with their lengths;
    // `structureChanged` is passed through with the rest.
    virtual UMC::Status CreateSplitter(int32_t systemType, UMC::DataReader* reader, uint32_t flags,
                                       UMC::StreamDescription* description, const void* data, int32_t length,
                                       const void* pcm, int32_t pcmLength, bool live, uint32_t videoPid,
                                       uint32_t audioPid, UMC::Splitter** splitter,
                                       UMC::StructureChange* structureChanged);
    // The variant with no system type and no data or PCM blocks.
    virtual UMC::Status CreateSplitterByDetection(UMC::DataReader* reader, uint32_t flags,
                                                  UMC::StreamDescription* description, bool live,
                                                  uint32_t videoPid, uint32_t audioPid,
                                                  UMC::Splitter** splitter,
                                                  UMC::StructureChange* structureChanged);
    // Fills three outputs in one call, matching Pipeline's audioCodec, audioDecoder and
    // audioBuffer.
    virtual UMC::Status InitAudioPipeline(const UMC::AudioStreamInfo& info, UMC::MediaData* record,
                                          UMC::BaseCodec** codec, UMC::DualThreadedCodec** wrapper,
                                          UMC::MediaBuffer** buffer);
    virtual UMC::Status CreateAudioRender(const UMC::AudioStreamInfo& info, UMC::ModuleContext* context,
                                          int32_t kind, const char16_t* fileName, UMC::AudioRender** render);
    // Returns the object directly, without a status.
    virtual UMC::BaseCodec* CreatePostProcessing(int32_t outputColorFormat);
    virtual UMC::Status InitVideoDecoder(const UMC::VideoStreamInfo& info, UMC::MediaData* record,
                                         int32_t interpolation, int32_t deinterlacing, int32_t threads,
                                         uint32_t flags, UMC::BaseCodec* postProcessing,
                                         UMC::VideoDecoder** decoder);
    // `display` is taken by const reference and passed on with the picture's `width` and `height`.
    virtual UMC::Status InitVideoRender(UMC::ModuleContext* context, UMC::ColorFormat format, uint32_t flags,
                                        int32_t kind, const char16_t* fileName, int32_t width, int32_t height,
                                        const UMC::RenderRect& display, UMC::VideoRender** render);
    // The null render the sync thread keeps as its clock when the stream has no sound; not
    // initialised, started at `startTime` seconds.
    virtual UMC::AudioRender* CreateClockRender(double startTime, plat::Clock& clock);
};
