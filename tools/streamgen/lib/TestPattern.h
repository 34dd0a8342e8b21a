// The test picture and the test tone that every synthetic stream carries: 75 % colour bars over
// a grey ramp, and a sine tone with a different pitch on each channel, so that a swapped channel,
// a torn picture or a wrong sample order is visible in a decoded result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace streamgen {

// One Y'CbCr sample (ITU-R BT.601, 8-bit, studio range).
struct YCbCr {
    uint8_t y;
    uint8_t cb;
    uint8_t cr;
};

class TestPicture {
public:
    static constexpr int kBarCount = 8;
    // The bars from left to right: white, yellow, cyan, green, magenta, red, blue, black.
    static YCbCr bar(int index);

    // Colour at (x, y) of a width x height picture: the bars over the top three quarters, a
    // horizontal grey ramp below them.
    static YCbCr pixel(int x, int y, int width, int height);

    // Fills three 8-bit planes; the chroma planes are subsampled by 2^chromaShiftX horizontally
    // and 2^chromaShiftY vertically (yuv411p: 2, 0; yuv420p: 1, 1; yuv422p: 1, 0).
    static void fillPlanar(uint8_t* const planes[3], const int strides[3], int width, int height,
                           int chromaShiftX, int chromaShiftY);
    // Fills packed YUY2 (Y0 Cb Y1 Cr) lines; width must be even.
    static void fillYuy2(uint8_t* dest, int stride, int width, int height);
};

class TestTone {
public:
    static constexpr double kLeftHz = 1000.0;
    static constexpr double kRightHz = 1500.0;

    // amplitude is a fraction of full scale (0 < amplitude <= 1).
    explicit TestTone(int sampleRate, double amplitude = 0.25);

    // Sample number n of a channel (0 left, 1 right), 16-bit signed. Never -32768.
    int16_t sample(int64_t n, int channel) const;
    // Writes `frames` interleaved stereo sample pairs, continuing where the last call stopped.
    void fillStereo(int16_t* interleaved, size_t frames);
    int64_t position() const { return m_Position; }

private:
    int m_SampleRate;
    double m_Amplitude;
    int64_t m_Position = 0;
};

}  // namespace streamgen
