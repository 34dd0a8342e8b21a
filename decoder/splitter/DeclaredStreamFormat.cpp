// Limits of a declared picture stream format.
#include "DeclaredStreamFormat.h"

#include <cmath>

#include "Log.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";

// Below one picture a second the Motion-JPEG buffers (one per picture of a second) would hold
// none; above the upper limit nothing real is captured.
constexpr double kMinFrameRate = 1.0;
constexpr double kMaxFrameRate = 240.0;
constexpr double kMinSamplesPerSec = 1.0;
constexpr double kMaxSamplesPerSec = 384000.0;
constexpr double kMinBitsPerSample = 8.0;
constexpr double kMaxBitsPerSample = 32.0;
constexpr int32_t kBitsPerByte = 8;
constexpr double kMinChannels = 1.0;
constexpr double kMaxChannels = 8.0;

constexpr int32_t kPcmChannels = 2;  // the PCM pushed beside the pictures is always stereo
constexpr int32_t kBitRatePerHz = 32;
constexpr uint32_t kFrontLeftRight = 3;

struct FieldLimit {
    const char* name;
    double value;
    double min;
    double max;
};

}  // namespace

std::optional<DeclaredStreamFormat> CheckDeclaredStreamFormat(const StreamDescription& description,
                                                              const char* splitter) {
    const FieldLimit limits[] = {
        {"FrameRate", description.FrameRate, kMinFrameRate, kMaxFrameRate},
        {"SamplesPerSec", static_cast<double>(description.SamplesPerSec), kMinSamplesPerSec,
         kMaxSamplesPerSec},
        {"BitsPerSample", static_cast<double>(description.BitsPerSample), kMinBitsPerSample,
         kMaxBitsPerSample},
        {"Channels", static_cast<double>(description.Channels), kMinChannels, kMaxChannels},
    };
    for (const FieldLimit& limit : limits) {
        // A NaN fails both comparisons and is refused with the rest.
        if (!(limit.value >= limit.min && limit.value <= limit.max)) {
            plat::log(plat::LogLevel::Error, kLogComponent, "%s: declared %s %g is outside %g .. %g; refused",
                      splitter, limit.name, limit.value, limit.min, limit.max);
            return std::nullopt;
        }
    }
    if (description.BitsPerSample % kBitsPerByte != 0) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "%s: declared BitsPerSample %d is not a whole number of bytes; refused", splitter,
                  description.BitsPerSample);
        return std::nullopt;
    }
    return DeclaredStreamFormat{description.FrameRate, description.SamplesPerSec, description.BitsPerSample,
                                description.Channels};
}

void FillPcmStreamInfo(const DeclaredStreamFormat& format, AudioStreamInfo& info) {
    info.Channels = kPcmChannels;
    info.SamplesPerSec = format.SamplesPerSec;
    info.BitsPerSample = format.BitsPerSample;
    info.BitRate = format.SamplesPerSec * kBitRatePerHz;
    info.CodingType = PCM_AUDIO;
    info.ChannelMask = kFrontLeftRight;
}

}  // namespace UMC
