// Stream bytes as files, and the checks that compare a recording with the stream it was taken from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace integration {

// The whole file; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes);

// Where `recorded` lies in `source` as one unbroken run of bytes starting at a multiple of `unit`
// (a frame or a packet): its offset, or nothing. An empty recording lies nowhere.
std::optional<size_t> findSlice(std::span<const uint8_t> source, std::span<const uint8_t> recorded,
                                size_t unit);

// Transport packets (188 bytes) of `pid` that start a PES packet: one per picture in the streams
// tools/streamgen makes.
size_t countPesStarts(std::span<const uint8_t> packets, uint16_t pid);

}  // namespace integration
