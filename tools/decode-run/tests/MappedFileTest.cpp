// The mapped input file: pages given back leave this process's resident memory, also after a first
// pass over the whole file (the stream cutting) read them all once already.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DecodeRunFixture.h"
#include "MappedFile.h"

namespace decoderun::test {
namespace {

constexpr size_t kFileBytes = 4 << 20;
constexpr size_t kPortionBytes = kFileBytes / 16;
// The kernel maps a few pages around each one read (fault-around, read-ahead): after the portions
// were given back, up to about one portion stays; without the release every page of the file does.
constexpr long kAroundKb = long{kPortionBytes} / 1024;

// The resident kB of the mapping that starts at `start`, from this process's smaps; -1 when none.
long residentKb(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    char begin[32];
    std::snprintf(begin, sizeof begin, "%lx-", reinterpret_cast<unsigned long>(start));
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(begin, 0) == 0) inMapping = true;
        if (inMapping && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

uint64_t readAll(std::span<const uint8_t> bytes) {
    uint64_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

TEST(MappedFile, PagesReadAgainAfterAWholePassAreGivenBack) {
    TempFolder folder("mappedfile");
    const std::string path = folder.file("stream.bin");
    ASSERT_TRUE(writeBytes(path, std::vector<uint8_t>(kFileBytes, 7)));
    MappedFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    const uint8_t* start = file.bytes().data();

    EXPECT_EQ(readAll(file.bytes()), 7u * kFileBytes);  // the cutting's pass
    EXPECT_GT(residentKb(start), kAroundKb);
    file.releaseAll();
    EXPECT_LE(residentKb(start), kAroundKb);

    // The pushes read the portions again and give each back after it.
    for (size_t at = 0; at < kFileBytes; at += kPortionBytes) {
        EXPECT_EQ(readAll(file.bytes().subspan(at, kPortionBytes)), 7u * kPortionBytes);
        file.release(at + kPortionBytes);
    }
    EXPECT_LE(residentKb(start), kAroundKb);
}

}  // namespace
}  // namespace decoderun::test
