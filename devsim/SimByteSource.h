// Where a simulated source's bytes come from: a file replayed from its start, or a synthesised
// stream held in memory. Reads are sequential; rewind starts over, so every pass yields the same
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "File.h"

namespace plat::devices::sim {

class SimByteSource {
public:
    virtual ~SimByteSource() = default;
    // Up to out.size() bytes; 0 at the end.
    virtual size_t read(std::span<uint8_t> out) = 0;
    virtual bool rewind() = 0;
};

class FileByteSource : public SimByteSource {
public:
    // Nothing when the file cannot be opened.
    static std::unique_ptr<FileByteSource> open(const std::string& path);
    size_t read(std::span<uint8_t> out) override;
    bool rewind() override;

private:
    File m_File;
};

// Bytes in memory, read `repeat` times back to back (a still picture sent frame after frame).
class MemoryByteSource : public SimByteSource {
public:
    explicit MemoryByteSource(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t repeat = 1)
        : m_Bytes(std::move(bytes)), m_Repeat(repeat) {}
    size_t read(std::span<uint8_t> out) override;
    bool rewind() override {
        m_Pos = 0;
        m_Pass = 0;
        return true;
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
    uint64_t m_Repeat;
    size_t m_Pos = 0;
    uint64_t m_Pass = 0;
};

// Buffered look-ahead over a byte source, for readers that find their units by their headers.
class SimInput {
public:
    explicit SimInput(std::unique_ptr<SimByteSource> source) : m_Source(std::move(source)) {}
    // The next n bytes without consuming them; shorter at the end of the source.
    std::span<const uint8_t> peek(size_t n);
    void consume(size_t n);
    // Fills out: the looked-ahead bytes first, the rest read from the source straight into out (no
    // staging copy). False when the source ended first; out then holds what there was.
    bool readExact(std::span<uint8_t> out);
    bool rewind();

private:
    std::unique_ptr<SimByteSource> m_Source;
    std::vector<uint8_t> m_Buffer;
    size_t m_Pos = 0;
};

}  // namespace plat::devices::sim
