// The test picture and the test tone.
#include "TestPattern.h"

#include <array>
#include <cmath>
#include <numbers>

namespace streamgen {

namespace {

// 75 % bars in BT.601 Y'CbCr, studio range.
constexpr std::array<YCbCr, TestPicture::kBarCount> kBars{{
    {180, 128, 128},  // white
    {162, 44, 142},   // yellow
    {131, 156, 44},   // cyan
    {112, 72, 58},    // green
    {84, 184, 198},   // magenta
    {65, 100, 212},   // red
    {35, 212, 114},   // blue
    {16, 128, 128},   // black
}};

// Average of the samples a subsampled chroma sample covers, so that bar edges are not aliased.
YCbCr averageBlock(int x0, int y0, int w, int h, int width, int height) {
    // The loop bounds clip the block at the right and bottom edges.
    int cb = 0, cr = 0, n = 0;
    for (int y = y0; y < y0 + h && y < height; ++y)
        for (int x = x0; x < x0 + w && x < width; ++x) {
            const YCbCr p = TestPicture::pixel(x, y, width, height);
            cb += p.cb;
            cr += p.cr;
            ++n;
        }
    // n is 0 only when the block starts outside the picture; neutral chroma is returned then.
    if (n == 0) return {16, 128, 128};
    // Y is left 0 because callers use only cb and cr.
    return {0, static_cast<uint8_t>(cb / n), static_cast<uint8_t>(cr / n)};
}

}  // namespace

// Index 9 wraps to bar 1 (yellow).
YCbCr TestPicture::bar(int index) { return kBars[static_cast<size_t>(index) % kBars.size()]; }

YCbCr TestPicture::pixel(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return kBars.back();
    // Bars cover rows below height x 3/4 (rows 0..359 at height 480); x x 8 / width picks the bar,
    // so x 90 of 720 gives bar 1.
    if (y < height * 3 / 4) return bar(x * kBarCount / width);
    // Ramp from black (16) to white (235).
    return {static_cast<uint8_t>(16 + (219 * x) / (width > 1 ? width - 1 : 1)), 128, 128};
}

void TestPicture::fillPlanar(uint8_t* const planes[3], const int strides[3], int width, int height,
                             int chromaShiftX, int chromaShiftY) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) planes[0][y * strides[0] + x] = pixel(x, y, width, height).y;
    const int cw = 1 << chromaShiftX, ch = 1 << chromaShiftY;
    // Rounds up so an odd last column still gets chroma: width 721 with shift 1 gives 361.
    const int chromaWidth = (width + cw - 1) >> chromaShiftX;
    const int chromaHeight = (height + ch - 1) >> chromaShiftY;
    for (int cy = 0; cy < chromaHeight; ++cy)
        for (int cx = 0; cx < chromaWidth; ++cx) {
            const YCbCr c = averageBlock(cx * cw, cy * ch, cw, ch, width, height);
            planes[1][cy * strides[1] + cx] = c.cb;
            planes[2][cy * strides[2] + cx] = c.cr;
        }
}

void TestPicture::fillYuy2(uint8_t* dest, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint8_t* line = dest + static_cast<ptrdiff_t>(y) * stride;
        // With an odd width the last column is left unwritten.
        for (int x = 0; x + 1 < width; x += 2) {
            // One Cb/Cr pair per two pixels, averaged over both.
            const YCbCr c = averageBlock(x, y, 2, 1, width, height);
            line[2 * x] = pixel(x, y, width, height).y;
            line[2 * x + 1] = c.cb;
            line[2 * x + 2] = pixel(x + 1, y, width, height).y;
            line[2 * x + 3] = c.cr;
        }
    }
}

TestTone::TestTone(int sampleRate, double amplitude)
    : m_SampleRate(sampleRate > 0 ? sampleRate : 48000), m_Amplitude(amplitude) {}

int16_t TestTone::sample(int64_t n, int channel) const {
    const double hz = channel == 0 ? kLeftHz : kRightHz;
    // The phase is taken modulo one period's worth of samples so long streams stay exact.
    const double t = static_cast<double>(n % (static_cast<int64_t>(m_SampleRate) * 2)) / m_SampleRate;
    const double v = std::sin(2.0 * std::numbers::pi * hz * t) * m_Amplitude * 32767.0;
    // For amplitude up to 1, |v| is at most 32767, so -32768 is never produced.
    return static_cast<int16_t>(std::lround(v));
}

void TestTone::fillStereo(int16_t* interleaved, size_t frames) {
    // m_Position advances once per sample pair, so the next call continues the waveform.
    for (size_t i = 0; i < frames; ++i, ++m_Position) {
        interleaved[2 * i] = sample(m_Position, 0);
        interleaved[2 * i + 1] = sample(m_Position, 1);
    }
}

}  // namespace streamgen
