// Identifiers the maker's converters expect in AV/C VENDOR-DEPENDENT commands. They are constants
// of the converters' firmware; the capture library sends them and a simulated converter checks them.
#pragma once

#include <cstdint>

// The maker's 24-bit company id, sent most significant byte first in frame bytes 3..5.
constexpr uint32_t TAVRIN_VENDOR_COMPANY_ID = 0x0A7F52;
// Data byte of the store-settings command (function 0x3F): the converter stores its current
// settings only when it receives exactly this byte.
constexpr uint8_t TAVRIN_STORE_SETTINGS_CONFIRMATION = 0x5A;
