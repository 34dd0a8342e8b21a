// Scripted converter answers on the fake device object for the engine's initialisation.
#pragma once

#include <cstdint>
#include <vector>

#include "FakePivrex.h"
#include "SharedTypes.h"

namespace capture::test {

// The model query (an 8-byte frame: answered by ANY_FUNCTION) answers `model`; a converter model
// 1..3 also answers the firmware version "12345", and a Kessa its start-up settings and the
// VCR device mode.
inline void scriptConverter(testsupport::FakePivrex& device, int model) {
    device.queueRawAnswer(testsupport::FakePivrex::ANY_FUNCTION,
                          {{static_cast<uint8_t>(model >> 8), static_cast<uint8_t>(model & 0xFF)}, 6});
    if (model < MODEL_TAVRIN_PRO || model > MODEL_KESSA) return;
    device.queueRawAnswer(0x00, {{'1', '2', '3', '4', '5'}});  // firmware version
    if (model != MODEL_KESSA) return;
    device.queueRawAnswer(0x00, {{0x00}});                    // channel 0 write
    device.queueRawAnswer(0x02, {{0x01}});                    // fn 0x02: 1
    device.queueRawAnswer(0x25, {{0x80}});                    // fn 0x25: channel 6 value 1
    device.queueRawAnswer(0x10, {{0x03}});                    // fn 0x10: 3
    device.queueRawAnswer(0x16, {{0x00}});                    // fn 0x16: 0 -> composite mode 5
    device.queueRawAnswer(0x70, {{0x20, 0xFF, 0xFF, 0xFF}});  // tape recorder subunit: VCR
}

}  // namespace capture::test
