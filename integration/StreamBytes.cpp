// Stream bytes as files and the comparison of recordings with their sources.
#include "StreamBytes.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "TsPacket.h"

namespace integration {

namespace {

// unique_ptr calls this only for a non-null handle, so a failed fopen needs no close.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path) {
    FileHandle f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    // A zero count ends the loop at the end of the file or on an error; the ferror check tells the
    // two apart, so a read error gives nothing rather than a short file.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (std::ferror(f.get())) return std::nullopt;
    return bytes;
}

bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    FileHandle f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // The handle is released and closed here so that a failing close, which can report buffered
    // bytes never written, also fails the write.
    return std::fclose(f.release()) == 0 && written;
}

std::optional<size_t> findSlice(std::span<const uint8_t> source, std::span<const uint8_t> recorded,
                                size_t unit) {
    if (recorded.empty() || unit == 0) return std::nullopt;
    // Only multiples of unit are tried, e.g. 0, 188, 376 for packets, and the bound keeps the
    // whole recording inside the source, so a recording longer than the source is found nowhere.
    for (size_t offset = 0; offset + recorded.size() <= source.size(); offset += unit) {
        if (std::equal(recorded.begin(), recorded.end(), source.begin() + static_cast<ptrdiff_t>(offset)))
            return offset;
    }
    return std::nullopt;
}

size_t countPesStarts(std::span<const uint8_t> packets, uint16_t pid) {
    size_t count = 0;
    fmt::TsPacket packet;
    // Trailing bytes shorter than one packet are not parsed.
    for (size_t at = 0; at + fmt::kTsPacketSize <= packets.size(); at += fmt::kTsPacketSize) {
        fmt::ParseTsPacket(packets.subspan(at, fmt::kTsPacketSize), packet);
        if (packet.isOn(pid) && packet.payloadUnitStart) ++count;
    }
    return count;
}

}  // namespace integration
