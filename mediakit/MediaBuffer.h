// A queue of media samples between one producer thread and one consumer thread. The producer locks
// input space, writes into it and unlocks it with the bytes it wrote; the consumer locks the oldest
// sample, reads it in place and unlocks it when done. Nothing is copied on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ClassIdentity.h"
#include "MediaData.h"
#include "UmcStatus.h"

namespace UMC {

class MediaBufferParams : public KitObject {
    UMC_CLASS_IDENTITY(MediaBufferParams, KitObject)
public:
    size_t m_prefInputBufferSize = 0;   // bytes the producer asks for at a time (the largest sample)
    uint32_t m_numberOfFrames = 0;      // samples the queue holds
    size_t m_prefOutputBufferSize = 0;  // bytes the consumer asks for at a time
};

// What the consumer does with the sample it locked. A consumer that only looks at the next sample
// says Keep: an empty sample handed back untouched looks the same as one that was used up, so only
// the explicit word keeps it.
enum class OutputUnlock : uint8_t {
    Consume,  // release what the record shows as used (see UnLockOutputBuffer)
    Keep,     // the locked sample stays the next one, whatever the record shows
};

class MediaBuffer : public KitObject {
    UMC_CLASS_IDENTITY(MediaBuffer, KitObject)
public:
    ~MediaBuffer() override = default;

    virtual Status Init(MediaBufferParams* params) = 0;
    virtual Status Close() = 0;

    // Producer: room for the next sample (UMC_ERR_NOT_ENOUGH_BUFFER when full). The record then
    // points at the free space; its buffer size is what may be written.
    virtual Status LockInputBuffer(MediaData* in) = 0;
    // Producer: commits the record's data size and times as one sample. A record with data size 0
    // commits an empty sample in a sample queue (a round that produced nothing still counts; one
    // right behind another empty sample adds nothing) and nothing in a byte queue. An end-of-stream status
    // (UMC_ERR_END_OF_STREAM) marks the end, with or without a record: afterwards the consumer gets
    // UMC_ERR_END_OF_STREAM once the queue is empty, and the producer gets UMC_ERR_END_OF_STREAM until Reset.
    virtual Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) = 0;
    // Consumer: the oldest sample, in place (UMC_ERR_NOT_ENOUGH_DATA when empty,
    // UMC_ERR_END_OF_STREAM when empty after the end mark).
    virtual Status LockOutputBuffer(MediaData* out) = 0;
    // Consumer: with Consume, releases the bytes consumed: a data pointer moved forward by n bytes
    // consumes n; a data size of 0 (or a pointer moved past the whole sample) releases the sample;
    // otherwise the rest stays queued. With Keep nothing is released.
    virtual Status UnLockOutputBuffer(MediaData* out, OutputUnlock use = OutputUnlock::Consume) = 0;
    // Empties the queue and clears the end mark.
    virtual Status Reset() = 0;
};

}  // namespace UMC
