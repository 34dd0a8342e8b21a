// Small structurally valid baseline JPEG pictures for the scanner and fix-up tests.
#pragma once

#include <cstdint>
#include <vector>

namespace capture::test {

inline void AppendSegment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

// SOI, [APP0], [extra segment], DQT, SOF0, [DHT], SOS, entropy-coded data (with a stuffed 0xFF
// and a restart marker), EOI.
inline std::vector<uint8_t> BuildJpeg(bool app0, bool dht, const std::vector<uint8_t>& extraApp1 = {}) {
    std::vector<uint8_t> j = {0xFF, 0xD8};
    if (app0) AppendSegment(j, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (!extraApp1.empty()) AppendSegment(j, 0xE1, extraApp1);
    AppendSegment(j, 0xDB, std::vector<uint8_t>(65, 0x10));
    AppendSegment(j, 0xC0, {8, 0, 16, 0, 16, 3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1});
    if (dht) AppendSegment(j, 0xC4, std::vector<uint8_t>(29, 0x01));
    AppendSegment(j, 0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    j.insert(j.end(), {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0x9A});
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

}  // namespace capture::test
