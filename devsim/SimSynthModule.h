// Synthesis lives in a module of its own (libpivrex_sim_synth.so, beside libpivrex_sim.so): it
// links the stream generator and with it the FFmpeg libraries, which a replay-only run never
// needs to load. The simulator loads it the first time a device synthesises its stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimConfig.h"

namespace plat::devices::sim {

constexpr const char* SIM_SYNTH_MODULE_FILE = "libpivrex_sim_synth.so";
constexpr const char* SIM_SYNTH_ENTRY = "pivrexSimSynthesise";

// A synthesised stream: its bytes, sent `repeat` times back to back (a still picture sent frame
// after frame).
struct SimSynthesis {
    std::vector<uint8_t> bytes;
    uint64_t repeat = 1;
};

// The entry point: false with *error when the generator fails or makes nothing.
using SimSynthesiseFunction = bool (*)(const SimDeviceConfig* config, SimSynthesis* out, std::string* error);

}  // namespace plat::devices::sim
