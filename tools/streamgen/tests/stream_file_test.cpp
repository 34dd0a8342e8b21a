// The generators' output files: every byte reaches the file, and each failure is reported with
// the file's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StreamFile.h"

namespace streamgen {
namespace {

// The 1000-byte file is overwritten by a 3-byte one. Reading back exactly 3 bytes shows the older
// file is truncated, not written over in place. The process id keeps concurrent runs from sharing
// a path.
TEST(StreamFileTest, WritesEveryByteOverAnOlderFile) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("stream_file_" + std::to_string(::getpid()) + ".bin"))
            .string();
    std::string error;
    ASSERT_TRUE(WriteStreamFile(path, std::vector<uint8_t>(1000, 0xAA), &error)) << error;
    const std::vector<uint8_t> bytes = {0x00, 0x47, 0xFF};
    ASSERT_TRUE(WriteStreamFile(path, bytes, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file is removed before the comparison, so a failed expectation leaves nothing behind.
    std::filesystem::remove(path);
    EXPECT_EQ(read, bytes);
}

// Messages take the form "cannot create|write PATH: " followed by the system's error text.
// /dev/full opens but fails every write with ENOSPC, so it reaches the write failure rather than
// the create failure. Where it is absent, that half is skipped.
TEST(StreamFileTest, FailuresNameTheFile) {
    const std::vector<uint8_t> bytes(64, 0x00);
    std::string error;
    EXPECT_FALSE(WriteStreamFile("/nonexistent-folder/out.dv", bytes, &error));
    EXPECT_EQ(error, "cannot create /nonexistent-folder/out.dv: No such file or directory");
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    error.clear();
    EXPECT_FALSE(WriteStreamFile("/dev/full", bytes, &error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

}  // namespace
}  // namespace streamgen
