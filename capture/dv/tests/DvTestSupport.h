// Shared fixtures of the DV analysis tests: a ring to place stream bytes in (wrapping), frames
// from the stream generator, hand-made DIF blocks, and the findings the analysis notes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "DifBlockWalker.h"
#include "DvAnalysisState.h"
#include "DvStreamGenerator.h"
#include "FormatFindings.h"
#include "RingView.h"
#include "SharedTypes.h"
#include "StreamFormatState.h"

namespace capture::test {

class TestRing {
public:
    explicit TestRing(uint32_t size) : m_Memory(size, 0) { view = {m_Memory.data(), size}; }
    // Copies bytes into the ring from pos on, wrapping; returns the end position.
    uint32_t put(uint32_t pos, std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes) {
            m_Memory[pos] = b;
            pos = (pos + 1) % view.size;
        }
        return pos;
    }
    RingView view;

private:
    std::vector<uint8_t> m_Memory;
};

inline std::vector<uint8_t> GenerateDv(streamgen::DvStreamOptions options) {
    std::string error;
    streamgen::DvStreamGenerator generator(std::move(options), &error);
    EXPECT_TRUE(generator.valid()) << error;
    return generator.generate();
}

inline streamgen::DvStreamOptions DvOptions(streamgen::DvSystem system, int64_t frames) {
    streamgen::DvStreamOptions o;
    o.system = system;
    o.frames = frames;
    return o;
}

// An 80-byte block of a section type, every other byte 0xFF ("no information").
inline std::array<uint8_t, 80> MakeBlock(fmt::DifSection section, uint8_t sequence = 0, uint8_t number = 0) {
    std::array<uint8_t, 80> b;
    b.fill(0xFF);
    b[0] = static_cast<uint8_t>(static_cast<uint8_t>(section) << 5 | 0x1F);
    b[1] = static_cast<uint8_t>(sequence << 4 | 0x07);
    b[2] = number;
    return b;
}

inline void PutPack(std::array<uint8_t, 80>& block, size_t offset, std::array<uint8_t, 5> pack) {
    std::copy(pack.begin(), pack.end(), block.begin() + static_cast<ptrdiff_t>(offset));
}

using Statuses = std::vector<std::pair<int32_t, int32_t>>;

class DvAnalysisTest : public ::testing::Test {
protected:
    Statuses statuses() const { return found.all(); }

    FormatFindings found;
    StreamFormatState format;
    DvAnalysisState state;
    std::array<uint8_t, 80> scratchBytes{};
    DifScratch scratch{scratchBytes};
};

}  // namespace capture::test
