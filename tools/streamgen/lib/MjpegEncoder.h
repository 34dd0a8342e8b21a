// Motion-JPEG pictures for synthetic USB capture streams: the test picture compressed by
// libavcodec's "mjpeg" encoder (baseline JPEG, 4:2:2, the standard Huffman tables of ITU-T T.81
// Annex K.3), with or without the JFIF APP0 segment and the DHT segment, as capture devices send
// them. A Motion-JPEG stream is the pictures back to back, each SOI ... EOI.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace streamgen {

struct MjpegOptions {
    int width = 720;
    int height = 480;
    bool app0 = true;  // keep the JFIF APP0 segment
    bool dht = true;   // keep the DHT segment
    int qscale = 4;    // 2 (best) .. 31
};

class MjpegEncoder {
public:
    explicit MjpegEncoder(const MjpegOptions& options);
    ~MjpegEncoder();
    MjpegEncoder(const MjpegEncoder&) = delete;
    MjpegEncoder& operator=(const MjpegEncoder&) = delete;

    bool ok() const { return m_Error.empty(); }
    const std::string& error() const { return m_Error; }
    // One picture; empty on failure (error() says why).
    std::vector<uint8_t> encode();
    // `count` pictures back to back.
    std::vector<uint8_t> encodeStream(int count);

private:
    struct Codec;
    MjpegOptions m_Options;
    std::unique_ptr<Codec> m_Codec;
    std::string m_Error;
};

// The picture without its APP0 and/or DHT segments (those before the first SOS); everything else
// is copied. Empty when the bytes are not a well-formed picture.
std::vector<uint8_t> StripJpegSegments(std::span<const uint8_t> picture, bool keepApp0, bool keepDht);

}  // namespace streamgen
