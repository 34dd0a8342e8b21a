/*
 * Tests File against real files: whole-buffer writes and reads, patching at an offset, closing
 * twice, error codes, free space and the path helpers. Before each test, the fixture makes a
 * folder with a unique name. path() records every name it hands out, so TearDown can delete those
 * files first; rmdir then removes the folder, which it only does when the folder is empty.
 */
#include "File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// A fresh folder under the test's temporary directory, removed at the end.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "plat_file_XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in the writable string in place and returns null on
        // failure, so after success pattern holds the new folder's name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override {
        // Names that were never created or were already deleted make deleteFile return false,
        // which is ignored here.
        for (const auto& p : m_Created) plat::deleteFile(p);
        rmdir(m_Folder.c_str());
    }
    std::string path(const std::string& name) {
        m_Created.push_back(m_Folder + "/" + name);
        return m_Created.back();
    }
    std::string m_Folder;
    std::vector<std::string> m_Created;
};

TEST_F(FileTest, WritesReadsAndPatchesInPlace) {
    const std::string p = path("data.bin");
    std::vector<uint8_t> bytes(300'000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    {
        plat::File f;
        ASSERT_TRUE(f.open(p, plat::File::Mode::CreateTruncate));
        ASSERT_TRUE(f.write(bytes.data(), bytes.size()));
        const uint8_t patch[4] = {1, 2, 3, 4};
        ASSERT_TRUE(f.writeAt(10, patch, sizeof patch));
        EXPECT_EQ(f.position(), bytes.size()) << "writeAt must not move the file position";
        EXPECT_EQ(f.size(), bytes.size());
        EXPECT_TRUE(f.close());
        EXPECT_TRUE(f.close()) << "closing twice is harmless";
        // The same four bytes are copied into the expected data, so the read-back comparison also
        // covers offsets 10 to 13.
        std::copy(std::begin(patch), std::end(patch), bytes.begin() + 10);
    }
    EXPECT_TRUE(plat::fileExists(p));
    EXPECT_EQ(plat::fileSize(p), bytes.size());
    plat::File f;
    ASSERT_TRUE(f.open(p, plat::File::Mode::Read));
    // The read asks for 10 bytes more than the file holds, so its return value must be the short
    // count, not the request.
    std::vector<uint8_t> back(bytes.size() + 10);
    EXPECT_EQ(f.read(back.data(), back.size()), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(plat::deleteFile(p));
    EXPECT_FALSE(plat::fileExists(p));
    EXPECT_FALSE(plat::deleteFile(p));
}

TEST_F(FileTest, EveryFailureIsReported) {
    plat::File full;
    // /dev/full opens for writing, but every write to it fails with ENOSPC, so both write and
    // writeAt must report that failure.
    ASSERT_TRUE(full.open("/dev/full", plat::File::Mode::CreateTruncate));
    const uint8_t bytes[4096] = {};
    EXPECT_FALSE(full.write(bytes, sizeof bytes));
    EXPECT_EQ(full.lastError(), ENOSPC);
    EXPECT_FALSE(full.writeAt(0, bytes, sizeof bytes));

    plat::File missing;
    // The intermediate folders do not exist, so open fails with ENOENT. The File is left unopened,
    // and any later write on it reports EBADF.
    EXPECT_FALSE(missing.open(m_Folder + "/no/such/folder/x.dv", plat::File::Mode::CreateTruncate));
    EXPECT_EQ(missing.lastError(), ENOENT);
    EXPECT_FALSE(missing.write(bytes, 1)) << "a write to a file that is not open is no success";
    EXPECT_EQ(missing.lastError(), EBADF);
}

TEST_F(FileTest, FreeSpaceIsThatOfTheFolder) {
    EXPECT_TRUE(plat::freeBytesOfFolder(m_Folder).has_value());
    // A folder that does not exist gives an empty optional, not a count of zero.
    EXPECT_FALSE(plat::freeBytesOfFolder(m_Folder + "/missing").has_value());
}

TEST(FilePaths, FolderOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"/home/u/Videos/clip.dv", "/home/u/Videos"}, {"/clip.dv", "/"}, {"clip.dv", ""}, {"/a/b/", "/a/b"}};
    for (const auto& c : cases) EXPECT_EQ(plat::folderOf(c.path), c.folder) << c.path;
}

TEST(FilePaths, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = plat::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    // This holds only while the test program's file is named plat_base_tests.
    EXPECT_TRUE(plat::fileExists(folder + "/plat_base_tests"));
}

}  // namespace
