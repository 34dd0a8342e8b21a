// Atom walker for the writer's tests.
#include "AtomWalker.h"

#include <set>
#include <sstream>

#include "ByteReader.h"

namespace capture::test {
namespace {

// Only atoms of these types are descended into; the body of any other atom, such as "stsd" or
// "mdat", is kept as opaque data and its Atom never gets children.
const std::set<std::string> kContainers = {"moov", "trak", "edts", "mdia", "minf", "dinf", "stbl", "tapt"};

// Reads atoms back to back until the reader is empty or an error was set; `base` is the absolute
// offset of the reader's first byte, so every Atom offset is relative to the whole walked buffer.
// The first error clears tree.ok, which ends every enclosing loop too.
void Walk(fmt::ByteReader r, uint64_t base, std::vector<Atom>& out, AtomTree& tree) {
    while (r.remaining() > 0 && tree.ok) {
        Atom a;
        a.offset = base + r.position();
        const uint32_t size32 = r.u32be();
        const auto type = r.take(4);
        if (r.failed()) {
            tree.ok = false;
            tree.error = "truncated header at " + std::to_string(a.offset);
            return;
        }
        a.type.assign(type.begin(), type.end());
        a.size = size32;
        // A 32-bit size of 1 means a 64-bit size follows the type, making the header 16 bytes; a
        // size of 0 is below the header size and is rejected below.
        if (size32 == 1) {
            a.size = uint64_t(r.u32be()) << 32;
            a.size |= r.u32be();
            a.headerSize = 16;
        }
        // The atom must cover its own header and its body must fit in what is left of the parent:
        // a 100-byte atom with an 8-byte header needs 92 remaining bytes. The second test runs
        // only after the first, so the subtraction cannot wrap.
        if (a.size < a.headerSize || a.size - a.headerSize > r.remaining()) {
            tree.ok = false;
            tree.error = a.type + " at " + std::to_string(a.offset) + " overruns its parent";
            return;
        }
        fmt::ByteReader body = r.sub(a.size - a.headerSize);
        // Children are walked inside the body alone, so a child that overruns its container is
        // reported; their base is the container's offset plus its header.
        if (kContainers.count(a.type)) Walk(body, a.offset + a.headerSize, a.children, tree);
        out.push_back(std::move(a));
    }
}

}  // namespace

AtomTree WalkAtoms(std::span<const uint8_t> bytes) {
    AtomTree tree;
    Walk(fmt::ByteReader(bytes), 0, tree.atoms, tree);
    return tree;
}

// Each '/'-separated part is looked up among the previous match's children; "#n" counts down only
// over atoms of that type, so "trak#1" skips the first trak. Any missing part, or an empty path,
// gives null; a non-number after '#' makes std::stoi throw.
const Atom* AtomTree::find(const std::string& path) const {
    const std::vector<Atom>* level = &atoms;
    const Atom* found = nullptr;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/')) {
        int index = 0;
        if (auto hash = part.find('#'); hash != std::string::npos) {
            index = std::stoi(part.substr(hash + 1));
            part = part.substr(0, hash);
        }
        found = nullptr;
        for (const auto& a : *level)
            if (a.type == part && index-- == 0) {
                found = &a;
                break;
            }
        if (!found) return nullptr;
        level = &found->children;
    }
    return found;
}

// Most significant byte first: bytes 00 00 BB 80 give 48000.
uint32_t Be32(std::span<const uint8_t> b, uint64_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint64_t Be64(std::span<const uint8_t> b, uint64_t at) {
    return uint64_t(Be32(b, at)) << 32 | Be32(b, at + 4);
}

}  // namespace capture::test
