// The JPEG segment walk (ITU-T T.81, Annex B) a simulated Motion-JPEG source uses to cut one
// image from SOI to EOI: marker segments carry a 2-byte length up to SOS; after it the entropy-
// coded data runs to the next marker that is neither a stuffed 0xFF00 nor a restart marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ByteReader.h"

namespace plat::devices::sim {

constexpr uint8_t JPEG_MARKER = 0xFF;
constexpr uint8_t JPEG_SOI = 0xD8;
constexpr uint8_t JPEG_EOI = 0xD9;
constexpr uint8_t JPEG_SOS = 0xDA;
constexpr uint8_t JPEG_RST0 = 0xD0;
constexpr uint8_t JPEG_RST7 = 0xD7;

enum class JpegScan { NeedMore, Invalid, Ok };

// Length of the image at the start of `bytes` (from SOI through EOI) in *length.
inline JpegScan jpegImageLength(std::span<const uint8_t> bytes, size_t* length) {
    fmt::ByteReader r(bytes);
    if (!r.has(2)) return JpegScan::NeedMore;
    if (r.u8() != JPEG_MARKER || r.u8() != JPEG_SOI) return JpegScan::Invalid;
    for (;;) {
        if (!r.has(2)) return JpegScan::NeedMore;
        if (r.u8() != JPEG_MARKER) return JpegScan::Invalid;
        uint8_t marker = r.u8();
        while (marker == JPEG_MARKER) {  // fill bytes before a marker
            if (!r.has(1)) return JpegScan::NeedMore;
            marker = r.u8();
        }
        if (marker == JPEG_EOI) {
            *length = r.position();
            return JpegScan::Ok;
        }
        if (!r.has(2)) return JpegScan::NeedMore;
        const uint16_t segment = r.u16be();
        if (segment < 2) return JpegScan::Invalid;
        if (!r.skip(segment - 2)) return JpegScan::NeedMore;
        if (marker != JPEG_SOS) continue;
        // Entropy-coded data up to the next real marker.
        for (;;) {
            if (!r.has(2)) return JpegScan::NeedMore;
            if (r.peek(r.position()) != JPEG_MARKER) {
                r.skip(1);
                continue;
            }
            const uint8_t next = r.peek(r.position() + 1);
            if (next == 0x00 || (next >= JPEG_RST0 && next <= JPEG_RST7)) {
                r.skip(2);
                continue;
            }
            break;
        }
    }
}

}  // namespace plat::devices::sim
