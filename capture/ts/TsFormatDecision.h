// The format decision of MPEG-2 TS stream analysis: which FormatCode the PAT kind, the HDV
// registration, the scan type, the frame rate and the HDV picture kinds make.
#pragma once

#include <cstdint>

#include "StreamFormatState.h"
#include "TsDetectionState.h"

namespace capture {

// HDV format codes produced here (the FormatCode index of the names the program shows).
enum HdvFormatCode : int32_t {
    FMT_HDV_1080_60I = 0,
    FMT_HDV_1080_50I = 1,
    FMT_HDV_1080_30P = 2,
    FMT_HDV_1080_25P = 3,
    FMT_HDV_1080_24P = 4,
    FMT_HDV_1080_24PA = 5,
    FMT_HDV_1080_30F = 6,
    FMT_HDV_1080_25F = 7,
    FMT_HDV_1080_24F = 8,
    FMT_HDV_720_60P = 9,
    FMT_HDV_720_50P = 10,
    FMT_HDV_720_30P = 11,
    FMT_HDV_720_25P = 12,
    FMT_HDV_720_24P = 13,
    FMT_MPEG2TS = 19,
};

// The FormatCode for what the walks found, or -1 when no row matches. Every row needs the PAT,
// a complete PMT and the video sequence header.
int32_t DecideTsFormat(const TsDetectionState& ts, const StreamFormatState& format);

}  // namespace capture
