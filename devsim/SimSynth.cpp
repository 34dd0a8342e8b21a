// Synthesised streams of the simulated devices, from tools/streamgen when the build has it.
#include "SimSynth.h"

#include <algorithm>
#include <cmath>

#if PIVREX_SIM_HAVE_STREAMGEN
#include "DvStreamGenerator.h"
#include "MjpegEncoder.h"
#include "PcmGenerator.h"
#include "TsStreamGenerator.h"
#include "Yuy2Picture.h"
#endif

namespace plat::devices::sim {

#if PIVREX_SIM_HAVE_STREAMGEN
namespace {

std::unique_ptr<SimByteSource> fromBytes(std::vector<uint8_t> bytes, uint64_t repeat, std::string* error) {
    if (bytes.empty()) {
        if (error->empty()) *error = "the generator produced nothing";
        return nullptr;
    }
    return std::make_unique<MemoryByteSource>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), repeat);
}

}  // namespace

std::unique_ptr<SimByteSource> synthesiseStream(const SimDeviceConfig& config, std::string* error) {
    error->clear();
    const uint64_t frames = static_cast<uint64_t>(config.frames);
    switch (config.kind) {
        case SimKind::Dv: {
            streamgen::DvStreamOptions options;
            options.system = config.is50Hz() ? streamgen::DvSystem::System625_50 : streamgen::DvSystem::System525_60;
            options.frames = config.frames;
            streamgen::DvStreamGenerator generator(options, error);
            if (!generator.valid()) return nullptr;
            return fromBytes(generator.generate(), 1, error);
        }
        case SimKind::Hdv: {
            streamgen::TsStreamOptions options;
            options.preset = !config.preset.empty() ? config.preset : config.is50Hz() ? "1080i50" : "1080i60";
            streamgen::TsStreamGenerator probe(options, error);
            if (!probe.valid()) return nullptr;
            const uint64_t gop = static_cast<uint64_t>(std::max(1, probe.gopLength()));
            options.gops = static_cast<int>(std::max<uint64_t>(1, (frames + gop - 1) / gop));
            streamgen::TsStreamGenerator generator(options, error);
            if (!generator.valid()) return nullptr;
            return fromBytes(generator.generate(error), 1, error);
        }
        case SimKind::Yuy2:
            return fromBytes(streamgen::MakeYuy2Frames(config.width & ~1, config.height, 1), frames, error);
        case SimKind::Mjpeg: {
            streamgen::MjpegOptions options;
            options.width = config.width;
            options.height = config.height;
            streamgen::MjpegEncoder encoder(options);
            auto picture = encoder.encode();
            if (!encoder.ok()) *error = encoder.error();
            return fromBytes(std::move(picture), frames, error);
        }
        case SimKind::Pcm: {
            // As long as the pictures of a companion video input.
            if (config.channels > 2) {
                *error = "the generator makes one or two channels";
                return nullptr;
            }
            const double seconds = double(config.frames) / config.frameRate;
            streamgen::PcmGenerator generator(config.sampleRate, config.channels);
            return fromBytes(generator.next(static_cast<size_t>(std::ceil(seconds * config.sampleRate))), 1, error);
        }
    }
    *error = "unknown kind";
    return nullptr;
}

#else

std::unique_ptr<SimByteSource> synthesiseStream(const SimDeviceConfig&, std::string* error) {
    *error = "no stream generator in this build; give the device a Source file";
    return nullptr;
}

#endif

}  // namespace plat::devices::sim
