// Byte sources of the simulated devices.
#include "SimByteSource.h"

#include <algorithm>
#include <cstring>

namespace plat::devices::sim {

// When the file cannot be opened the new source is dropped and nullptr returned, so a caller never
// holds a FileByteSource without an open file.
std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path) {
    auto source = std::unique_ptr<FileByteSource>(new FileByteSource());
    if (!source->m_File.open(path, File::Mode::Read)) return nullptr;
    return source;
}

// File::read may return fewer bytes than asked, so this loops until out is full. A zero read ends
// the loop, and the short total tells the caller the file ran out.
size_t FileByteSource::read(std::span<uint8_t> out) {
    size_t total = 0;
    while (total < out.size()) {
        const size_t n = m_File.read(out.data() + total, out.size() - total);
        if (n == 0) break;
        total += n;
    }
    return total;
}

bool FileByteSource::rewind() { return m_File.seek(0); }

// Copies from m_Pos towards the end of the bytes, then wraps to the start and counts a pass. It
// stops when out is full or m_Repeat passes are done. Example: 10 bytes, repeat 2, out of 25 gives
// 20 bytes, and later reads give 0. Empty bytes or repeat 0 give 0 at once.
size_t MemoryByteSource::read(std::span<uint8_t> out) {
    size_t total = 0;
    while (total < out.size() && m_Pass < m_Repeat && !m_Bytes->empty()) {
        const size_t n = std::min(out.size() - total, m_Bytes->size() - m_Pos);
        std::memcpy(out.data() + total, m_Bytes->data() + m_Pos, n);
        total += n;
        m_Pos += n;
        if (m_Pos == m_Bytes->size()) {
            m_Pos = 0;
            ++m_Pass;
        }
    }
    return total;
}

// Refills only when fewer than n bytes remain past m_Pos. Consumed bytes are erased first so the
// buffer does not grow with them, then at least 64 KiB is read after the unconsumed ones. A short
// read shrinks the buffer back.
std::span<const uint8_t> SimInput::peek(size_t n) {
    if (m_Buffer.size() - m_Pos < n) {
        m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_Pos));
        m_Pos = 0;
        const size_t have = m_Buffer.size();
        const size_t want = std::max<size_t>(n, 64 * 1024);
        m_Buffer.resize(have + want);
        const size_t got = m_Source->read(std::span<uint8_t>(m_Buffer.data() + have, want));
        m_Buffer.resize(have + got);
    }
    return std::span<const uint8_t>(m_Buffer.data() + m_Pos, std::min(n, m_Buffer.size() - m_Pos));
}

void SimInput::consume(size_t n) { m_Pos += std::min(n, m_Buffer.size() - m_Pos); }

// The remainder is read from the source in one call, so a source that returns less than asked in
// one read makes this false even before its end.
bool SimInput::readExact(std::span<uint8_t> out) {
    const size_t buffered = std::min(out.size(), m_Buffer.size() - m_Pos);
    if (buffered > 0) std::memcpy(out.data(), m_Buffer.data() + m_Pos, buffered);
    m_Pos += buffered;
    const size_t rest = out.size() - buffered;
    return rest == 0 || m_Source->read(out.subspan(buffered)) == rest;
}

// The buffer must be dropped as well, or looked-ahead bytes from before the rewind would be
// returned first.
bool SimInput::rewind() {
    m_Buffer.clear();
    m_Pos = 0;
    return m_Source->rewind();
}

}  // namespace plat::devices::sim
