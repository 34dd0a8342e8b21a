// An audio codec fed through a media buffer: one thread (the player's audio thread, or a splitter)
// puts compressed audio into the buffer with LockInputBuffer / UnLockInputBuffer, and the decoding
// thread calls GetFrame, which decodes from the oldest samples of the buffer. The buffer is where
// the two threads meet; the codec itself runs on the thread that calls GetFrame.
#pragma once

#include "BaseCodec.h"
#include "MediaBuffer.h"

namespace UMC {

class DualThreadCodecParams : public KitObject {
    UMC_CLASS_IDENTITY(DualThreadCodecParams, KitObject)
public:
    BaseCodec* m_pCodec = nullptr;                      // the decoder (not owned)
    MediaBuffer* m_pMediaBuffer = nullptr;              // its input buffer (not owned)
    MediaBufferParams* m_pMediaBufferParams = nullptr;  // the buffer's Init parameters
    BaseCodecParams* m_pCodecInitParams = nullptr;      // the decoder's Init parameters
};

class DualThreadedCodec : public KitObject {
    UMC_CLASS_IDENTITY(DualThreadedCodec, KitObject)
public:
    ~DualThreadedCodec() override = default;

    // Initialises the buffer and then the codec with their parameters; their status on failure,
    // UMC_ERR_NULL_PTR when a codec, buffer or parameter record is missing.
    Status Init(DualThreadCodecParams* params);
    // Producer side: the buffer's LockInputBuffer / UnLockInputBuffer (UMC_ERR_END_OF_STREAM as
    // stream status marks the end of the input).
    Status LockInputBuffer(MediaData* in);
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK);
    // Decoding side: decodes the buffer's samples into `out` (`in` is not used; the input is the
    // buffer's) and passes the hint on. UMC_OK with output; UMC_ERR_NOT_ENOUGH_DATA when the buffer
    // ran empty first; after the end mark the codec is drained, then UMC_ERR_END_OF_STREAM; the
    // codec's other failures as they are.
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint);
    Status GetInfo(BaseCodecParams* info);
    // Empties the buffer and resets the codec.
    Status Reset();
    // Forgets codec and buffer (their owner deletes them).
    Status Close();

private:
    BaseCodec* m_pCodec = nullptr;
    MediaBuffer* m_pMediaBuffer = nullptr;
};

}  // namespace UMC
