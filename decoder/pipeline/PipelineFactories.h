// The seven factories through which the player builds its pipeline. Each deletes the object its
// output pointer holds, creates the new one, initialises it and hands it back through that pointer;
// on failure the pointer is null and the kit status is returned: UMC_ERR_UNSUPPORTED for an unknown
// kind or type, UMC_ERR_INVALID_STREAM for unsupported audio, UMC_ERR_ALLOC when memory ran out,
// UMC_ERR_INIT for a render or reader-context failure, UMC_ERR_FAILED when the audio render's Init
// failed, or the status of the object's own Init.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AudioRender.h"
#include "BaseCodec.h"
#include "DataReader.h"
#include "DualThreadedCodec.h"
#include "MediaBuffer.h"
#include "ModuleContext.h"
#include "Splitter.h"
#include "StreamReader.h"
#include "StructureChange.h"
#include "VideoDecoder.h"
#include "VideoRender.h"

namespace UMC {

// Kind 5: a stream reader over the rings (pcmRing may be null); kind 0 or 1: a file reader on the
// path of `context`, which must then be a LocalReaderContext or null. Other kinds create nothing.
Status CreateDataReader(StreamRingSlot* streamRing, StreamRingSlot* pcmRing, KitObject* context, int32_t kind,
                        DataReader** reader);

// Puts the first chunk into the reader's rings, then initialises the splitter of `systemType`.
// Without a first chunk nothing is built (UMC_ERR_ALLOC; no reader: UMC_ERR_NULL_PTR).
// UMC_STRUCTURE_CHANGED (1) keeps the splitter. UMC_ERR_NOT_ENOUGH_DATA: a live splitter found no
// whole frame yet; every byte given stays unread in the ring for the next attempt.
// `structureChanged`, given for a live MPEG-2 stream, is set when its PAT or a PMT changes.
Status CreateSplitter(int32_t systemType, DataReader* reader, uint32_t flags, StreamDescription* description,
                      const void* data, int32_t length, const void* pcm, int32_t pcmLength, bool live,
                      uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                      StructureChange* structureChanged = nullptr);
// The same with a splitter of `systemType` the caller made (a test's, on a clock of its own).
Status CreateSplitter(std::unique_ptr<Splitter> made, int32_t systemType, DataReader* reader, uint32_t flags,
                      StreamDescription* description, const void* data, int32_t length, const void* pcm,
                      int32_t pcmLength, bool live, uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                      StructureChange* structureChanged = nullptr);

// The splitter of the type the file-type probe finds in the reader, initialised and running.
// `structureChanged`, given for an MPEG-2 transport stream, is set when its PAT, a PMT or its
// picture size changes.
Status CreateSplitterByDetection(DataReader* reader, uint32_t flags, StreamDescription* description,
                                 bool live, uint32_t videoPid, uint32_t audioPid, Splitter** splitter,
                                 StructureChange* structureChanged = nullptr);

// The decoder of the video stream type, or null.
VideoDecoder* CreateVideoDecoder(int32_t codingType);

// The video decoder of info.CodingType initialised with the stream information, the first packet
// of `record` when it holds data, and the post-processing stage (not owned).
Status InitVideoDecoder(const VideoStreamInfo& info, MediaData* record, int32_t interpolation,
                        int32_t deinterlacing, int32_t threads, uint32_t flags, BaseCodec* postProcessing,
                        VideoDecoder** decoder);

// The stage after the video decoder: a pass-through for output format -1, else the colour
// converter; null when memory ran out.
BaseCodec* CreatePostProcessing(int32_t outputColorFormat);

// PCM types create no codec and return UMC_OK; an unknown type is UMC_ERR_INVALID_STREAM.
Status CreateAudioDecoder(int32_t codingType, BaseCodec** codec);

// The audio codec, and when the type needs one, the dual-threaded wrapper around it and its input
// buffer. Any failure deletes all three.
Status InitAudioPipeline(const AudioStreamInfo& info, MediaData* record, BaseCodec** codec,
                         DualThreadedCodec** wrapper, MediaBuffer** buffer);

// The audio render of `kind` initialised for `info` on `context`; kind 1 the sound render, 2 waveOut,
// 6 the file writer (a WAVE file at `fileName`), any kind without a render of its own the null
// render. A failed Init gives UMC_ERR_FAILED.
Status CreateAudioRender(const AudioStreamInfo& info, ModuleContext* context, int32_t kind,
                         const char16_t* fileName, AudioRender** render);

// Creates the render of `kind`; `madeKind` says which kind was made. Kind 8, the file writer, takes
// FWVideoRenderParams with its file and fails with UMC_ERR_INIT when the file cannot be written.
Status CreateVideoRender(VideoRenderParams& params, ModuleContext* context, int32_t kind,
                         VideoRender** render, int32_t* madeKind);

// The render of `kind`, or the null render in its place, for width x height pictures in `format`
// shown in `display`; writes the console lines.
Status InitVideoRender(ModuleContext* context, ColorFormat format, uint32_t flags, int32_t kind,
                       const char16_t* fileName, int32_t width, int32_t height, const RenderRect& display,
                       VideoRender** render);

// "Video Render :\t\t<kind name>\n" when a render was made, then "-RenderFormat:\t\t<name>\n": what
// the render's build logs (at info level), never on the host program's stdout.
std::string VideoRenderLogLines(bool made, int32_t kind, int32_t format);

}  // namespace UMC
