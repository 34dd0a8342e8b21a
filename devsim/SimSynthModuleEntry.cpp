// The synthesis module's one entry point: DV, HDV, YUY2, Motion-JPEG and PCM streams made by
// tools/streamgen for simulated devices without a Source file.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "DvStreamGenerator.h"
#include "MjpegEncoder.h"
#include "PcmGenerator.h"
#include "PlatformExport.h"
#include "SimSynthModule.h"
#include "TsStreamGenerator.h"
#include "Yuy2Picture.h"

namespace plat::devices::sim {
namespace {

bool made(std::vector<uint8_t> bytes, uint64_t repeat, SimSynthesis* out, std::string* error) {
    if (bytes.empty()) {
        if (error->empty()) *error = "the generator produced nothing";
        return false;
    }
    out->bytes = std::move(bytes);
    out->repeat = repeat;
    return true;
}

bool synthesise(const SimDeviceConfig& config, SimSynthesis* out, std::string* error) {
    error->clear();
    const uint64_t frames = static_cast<uint64_t>(config.frames);
    switch (config.kind) {
        case SimKind::Dv: {
            streamgen::DvStreamOptions options;
            options.system =
                config.is50Hz() ? streamgen::DvSystem::System625_50 : streamgen::DvSystem::System525_60;
            options.frames = config.frames;
            streamgen::DvStreamGenerator generator(options, error);
            if (!generator.valid()) return false;
            return made(generator.generate(), 1, out, error);
        }
        case SimKind::Hdv: {
            streamgen::TsStreamOptions options;
            options.preset = !config.preset.empty() ? config.preset : config.is50Hz() ? "1080i50" : "1080i60";
            // A camcorder sends its transport stream at a constant rate, padded with null packets
            // (about 19.7 Mbit/s for 720-line HDV, 25 Mbit/s for 1080-line): at the generator's
            // picture rate alone the capture side's pre-roll would take many seconds to fill.
            options.muxRate = options.preset.rfind("720", 0) == 0 ? 19'700'000 : 25'000'000;
            streamgen::TsStreamGenerator probe(options, error);
            if (!probe.valid()) return false;
            const uint64_t gop = static_cast<uint64_t>(std::max(1, probe.gopLength()));
            options.gops = static_cast<int>(std::max<uint64_t>(1, (frames + gop - 1) / gop));
            streamgen::TsStreamGenerator generator(options, error);
            if (!generator.valid()) return false;
            return made(generator.generate(error), 1, out, error);
        }
        case SimKind::Yuy2:
            return made(streamgen::MakeYuy2Frames(config.width & ~1, config.height, 1), frames, out, error);
        case SimKind::Mjpeg: {
            streamgen::MjpegOptions options;
            options.width = config.width;
            options.height = config.height;
            streamgen::MjpegEncoder encoder(options);
            auto picture = encoder.encode();
            if (!encoder.ok()) *error = encoder.error();
            return made(std::move(picture), frames, out, error);
        }
        case SimKind::Pcm: {
            // As long as the pictures of a companion video input.
            if (config.channels > 2) {
                *error = "the generator makes one or two channels";
                return false;
            }
            const double seconds = double(config.frames) / config.frameRate;
            streamgen::PcmGenerator generator(config.sampleRate, config.channels);
            return made(generator.next(static_cast<size_t>(std::ceil(seconds * config.sampleRate))), 1, out,
                        error);
        }
    }
    *error = "unknown kind";
    return false;
}

}  // namespace
}  // namespace plat::devices::sim

extern "C" PLAT_EXPORT bool pivrexSimSynthesise(const plat::devices::sim::SimDeviceConfig* config,
                                                plat::devices::sim::SimSynthesis* out, std::string* error) {
    return plat::devices::sim::synthesise(*config, out, error);
}

// The simulator looks the entry point up by name with this type.
static_assert(std::is_same_v<decltype(&pivrexSimSynthesise), plat::devices::sim::SimSynthesiseFunction>);
