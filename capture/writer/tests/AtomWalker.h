// A small QuickTime atom walker for tests: parses the atom tree and checks that every
// container's children fill it exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace capture::test {

struct Atom {
    std::string type;
    uint64_t offset = 0;  // of the atom header, relative to the walked bytes
    uint64_t size = 0;    // including the header
    uint32_t headerSize = 8;
    std::vector<Atom> children;
};

struct AtomTree {
    std::vector<Atom> atoms;
    bool ok = true;
    std::string error;
    // "moov/trak#1/mdia/minf/stbl/stsc": #n picks the n-th (0-based) atom of that type.
    const Atom* find(const std::string& path) const;
};

AtomTree WalkAtoms(std::span<const uint8_t> bytes);

// Big-endian reads at an absolute offset (test data only).
uint32_t Be32(std::span<const uint8_t> b, uint64_t at);
uint64_t Be64(std::span<const uint8_t> b, uint64_t at);

}  // namespace capture::test
