// Synthesised streams for simulated devices without a Source file: DV frames with time code and
// recording date, an HDV transport stream, a still YUY2 or Motion-JPEG picture sent frame after
// frame, and the PCM test tone. They are made by the synthesis module (SimSynthModule.h), loaded
// from beside this module the first time a device synthesises.
#pragma once

#include <memory>
#include <string>

#include "SimByteSource.h"
#include "SimConfig.h"
#include "SimSynthModule.h"

namespace plat::devices::sim {

// Nothing (with *error) when the synthesis module cannot be loaded or the generator fails.
std::unique_ptr<SimByteSource> synthesiseStream(const SimDeviceConfig& config, std::string* error);

// Loads the synthesis module at `path` and finds its entry point; nothing, with *error naming the
// path and the loader's reason, when either fails. The module stays loaded for the life of the
// process.
SimSynthesiseFunction loadSimSynthModule(const std::string& path, std::string* error);

}  // namespace plat::devices::sim
