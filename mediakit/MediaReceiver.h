// What takes media in: the video and audio renders. The producer locks room for the next piece,
// fills it and unlocks it; Stop ends the receiver's waits.
#pragma once

#include "ClassIdentity.h"
#include "MediaData.h"
#include "UmcStatus.h"

namespace UMC {

class MediaReceiverParams : public KitObject {
    UMC_CLASS_IDENTITY(MediaReceiverParams, KitObject)
public:
    ~MediaReceiverParams() override = default;
};

class MediaReceiver : public KitObject {
    UMC_CLASS_IDENTITY(MediaReceiver, KitObject)
public:
    ~MediaReceiver() override = default;
    virtual Status Init(MediaReceiverParams* params) = 0;
    virtual Status Close() = 0;
    virtual Status LockInputBuffer(MediaData* in) = 0;
    virtual Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) = 0;
    virtual Status Stop() = 0;
    virtual Status Reset() = 0;
};

}  // namespace UMC
