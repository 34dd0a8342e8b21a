// Status values of the media classes (decoder library and media kit). Every operation of a media
// class returns one of these; each operation documents which and when.
#pragma once

#include <cstdint>

namespace UMC {

using Status = int32_t;

enum : Status {
    UMC_OK = 0,
    UMC_STRUCTURE_CHANGED = 1,  // the demuxer found a new program structure
    UMC_LIVE_RETRY = 4,         // a live stream has no data yet
    UMC_ERR_FAILED = -999,
    UMC_ERR_NOT_INITIALIZED = -998,
    UMC_ERR_NOT_ENOUGH_DATA = -996,
    UMC_ERR_NULL_PTR = -995,
    UMC_ERR_TIMEOUT = -987,  // a wait timed out
    UMC_ERR_INIT = -899,
    UMC_ERR_CALL_AGAIN = -897,  // more input needed, or no time stamp before the limit
    UMC_ERR_NOT_ENOUGH_BUFFER = -896,
    UMC_ERR_END_OF_STREAM = -895,
    UMC_ERR_OPEN_FAILED = -894,
    UMC_ERR_ALLOC = -883,
    UMC_ERR_INVALID_STREAM = -882,
    UMC_ERR_UNSUPPORTED = -879,
    UMC_ERR_NOT_IMPLEMENTED = -878,
    UMC_ERR_INVALID_PARAMS = -876,  // sizes differ, or a conversion kernel failed
};

}  // namespace UMC
