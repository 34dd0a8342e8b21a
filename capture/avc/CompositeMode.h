// The composite modes of the Kessa: each mode is one combination of the settings of vendor
// functions 0x10, 0x02 and 0x16.
#pragma once

#include <cstdint>

namespace capture::avc {

constexpr int32_t COMPOSITE_MODE_COUNT = 9;

struct CompositeSettings {
    int32_t mode;
    int32_t fn10;
    int32_t fn02;
    int32_t fn16;
    bool fn16Distinguishes;  // false: any fn 0x16 value reads as this mode
};

// The settings that make up a mode 0..8, or null.
const CompositeSettings* findCompositeMode(int32_t mode);
// The mode the three settings make, or -1.
int32_t MapCompositeMode(int32_t fn02, int32_t fn10, int32_t fn16);

}  // namespace capture::avc
