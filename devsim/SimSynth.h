// Synthesised streams for simulated devices without a Source file, made by the stream generator:
// DV frames with time code and recording date, an HDV transport stream, a still YUY2 or
// Motion-JPEG picture sent frame after frame, and the PCM test tone.
#pragma once

#include <memory>
#include <string>

#include "SimByteSource.h"
#include "SimConfig.h"

namespace plat::devices::sim {

// Nothing (with *error) when no generator is built in or it fails.
std::unique_ptr<SimByteSource> synthesiseStream(const SimDeviceConfig& config, std::string* error);

}  // namespace plat::devices::sim
