// The one-byte settings of the maker's converters: the vendor function (AvcFrame.h's layout) that
// carries each. A page VENDOR_PAGE_SETTINGS function is set by a CONTROL frame with one data byte
// and read back by a STATUS frame; a page VENDOR_PAGE_STATUS function is only read. The functions
// have no names of their own beyond their numbers, save the input.
#pragma once

#include <cstdint>

#include "AvcFrame.h"

namespace fmt {

// Page VENDOR_PAGE_SETTINGS.
constexpr uint8_t VENDOR_FN_SETTING_00 = 0x00;  // written only; the converter settles after it
constexpr uint8_t VENDOR_FN_SETTING_01 = 0x01;
constexpr uint8_t VENDOR_FN_SETTING_02 = 0x02;
constexpr uint8_t VENDOR_FN_SETTING_0A = 0x0A;
constexpr uint8_t VENDOR_FN_SETTING_16 = 0x16;
constexpr uint8_t VENDOR_FN_SETTING_2E = 0x2E;
static_assert(VENDOR_FN_INPUT == 0x10);  // the input is the page's function 0x10

// Page VENDOR_PAGE_STATUS.
constexpr uint8_t VENDOR_FN_STATUS_10 = 0x10;
constexpr uint8_t VENDOR_FN_STATUS_1B = 0x1B;
constexpr uint8_t VENDOR_FN_STATUS_25 = 0x25;

}  // namespace fmt
