// The one bounded reader every stream parser uses. A read past the end fails and sets a sticky
// failure flag instead of returning made-up bytes; sub(len) gives a child bounded by its parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fmt {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}
    ByteReader(const uint8_t* data, size_t length) : m_Bytes(data, length) {}

    size_t size() const { return m_Bytes.size(); }
    size_t position() const { return m_Pos; }
    size_t remaining() const { return m_Pos <= m_Bytes.size() ? m_Bytes.size() - m_Pos : 0; }
    bool failed() const { return m_Failed; }
    bool ok() const { return !m_Failed; }
    std::span<const uint8_t> bytes() const { return m_Bytes; }
    std::span<const uint8_t> rest() const {
        return m_Bytes.subspan(m_Pos < m_Bytes.size() ? m_Pos : m_Bytes.size());
    }

    bool has(size_t n) const { return !m_Failed && remaining() >= n; }

    uint8_t u8() { return has(1) ? m_Bytes[m_Pos++] : fail8(); }
    uint16_t u16be() {
        if (!has(2)) return fail16();
        uint16_t v = static_cast<uint16_t>(m_Bytes[m_Pos] << 8 | m_Bytes[m_Pos + 1]);
        m_Pos += 2;
        return v;
    }
    uint32_t u24be() {
        if (!has(3)) return fail32();
        uint32_t v = uint32_t(m_Bytes[m_Pos]) << 16 | uint32_t(m_Bytes[m_Pos + 1]) << 8 | m_Bytes[m_Pos + 2];
        m_Pos += 3;
        return v;
    }
    uint32_t u32be() {
        if (!has(4)) return fail32();
        uint32_t v = uint32_t(m_Bytes[m_Pos]) << 24 | uint32_t(m_Bytes[m_Pos + 1]) << 16 |
                     uint32_t(m_Bytes[m_Pos + 2]) << 8 | m_Bytes[m_Pos + 3];
        m_Pos += 4;
        return v;
    }
    // Byte at an absolute offset without moving; 0 and failure when out of range.
    uint8_t peek(size_t offset) {
        if (m_Failed || offset >= m_Bytes.size()) return fail8();
        return m_Bytes[offset];
    }
    bool skip(size_t n) {
        if (!has(n)) {
            m_Failed = true;
            return false;
        }
        m_Pos += n;
        return true;
    }
    bool seek(size_t offset) {
        if (m_Failed || offset > m_Bytes.size()) {
            m_Failed = true;
            return false;
        }
        m_Pos = offset;
        return true;
    }
    // Takes n bytes as a span; empty span and failure when fewer remain.
    std::span<const uint8_t> take(size_t n) {
        if (!has(n)) {
            m_Failed = true;
            return {};
        }
        auto s = m_Bytes.subspan(m_Pos, n);
        m_Pos += n;
        return s;
    }
    // A child reader over the next n bytes (advancing past them); failed child when fewer remain.
    ByteReader sub(size_t n) {
        if (!has(n)) {
            m_Failed = true;
            ByteReader child;
            child.m_Failed = true;
            return child;
        }
        ByteReader child(m_Bytes.subspan(m_Pos, n));
        m_Pos += n;
        return child;
    }

private:
    uint8_t fail8() {
        m_Failed = true;
        return 0;
    }
    uint16_t fail16() {
        m_Failed = true;
        return 0;
    }
    uint32_t fail32() {
        m_Failed = true;
        return 0;
    }

    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;
    bool m_Failed = false;
};

}  // namespace fmt
