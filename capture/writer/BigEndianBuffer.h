// A growable byte buffer that appends big-endian numbers and four-character codes, for the
// QuickTime atoms the writer builds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace capture {

class BigEndianBuffer {
public:
    void reserve(size_t n) { m_Bytes.reserve(n); }
    void u8(uint8_t v) { m_Bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v >> 32));
        u32(static_cast<uint32_t>(v));
    }
    void fourcc(std::string_view code) {
        for (size_t i = 0; i < 4; ++i) u8(i < code.size() ? static_cast<uint8_t>(code[i]) : ' ');
    }
    void zeros(size_t n) { m_Bytes.insert(m_Bytes.end(), n, 0); }
    void bytes(std::span<const uint8_t> b) { m_Bytes.insert(m_Bytes.end(), b.begin(), b.end()); }
    // Atom header: 32-bit size (including the header) and type.
    void atom(uint32_t size, std::string_view type) {
        u32(size);
        fourcc(type);
    }

    size_t size() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& data() const { return m_Bytes; }
    std::vector<uint8_t> take() { return std::move(m_Bytes); }

private:
    std::vector<uint8_t> m_Bytes;
};

}  // namespace capture
