// 16-bit PCM test tone.
#include "PcmGenerator.h"

namespace streamgen {

PcmGenerator::PcmGenerator(int sampleRate, int channels)
    : m_Tone(sampleRate), m_Channels(channels == 1 ? 1 : 2) {}

std::vector<uint8_t> PcmGenerator::next(size_t frames) {
    std::vector<uint8_t> out;
    out.reserve(frames * size_t(m_Channels) * 2);
    for (size_t i = 0; i < frames; ++i, ++m_Position) {
        for (int ch = 0; ch < m_Channels; ++ch) {
            // The cast keeps the two's complement bits; the low byte goes first, so -1 becomes FF
            // FF and 256 becomes 00 01.
            const auto v = static_cast<uint16_t>(m_Tone.sample(m_Position, ch));
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

}  // namespace streamgen
