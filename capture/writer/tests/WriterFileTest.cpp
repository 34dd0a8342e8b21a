// When an open recording file counts as removed: its name gone, or given to another file; a
// renamed folder keeps the file, and a file system that reports no links for a live file does not
// make every file look deleted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "WriterFile.h"

namespace capture {
namespace {

TEST(WriterFileTest, NameLostOnlyWithoutLinksAndWithoutTheSameFileAtThePath) {
    const plat::FileIdentity file{3, 17};
    const plat::FileIdentity other{3, 18};
    const struct {
        const char* what;
        std::optional<uint64_t> links;
        std::optional<plat::FileIdentity> named;
        bool lost;
    } rows[] = {
        {"linked", 1, file, false},
        {"linked, its folder renamed", 1, std::nullopt, false},
        {"link count unknown", std::nullopt, std::nullopt, false},
        {"deleted, alone or with its folder", 0, std::nullopt, true},
        {"deleted, the name made anew", 0, other, true},
        {"no links reported for a live file", 0, file, false},
    };
    for (const auto& row : rows) EXPECT_EQ(LostItsName(row.links, file, row.named), row.lost) << row.what;
}

TEST(WriterFileTest, RealFileIsRemovedWhenItsNameGoesOrNamesAnotherFile) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("writer_file_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path folder = root / "rec";
    for (const char* next : {"gone", "made again", "renamed"}) {
        SCOPED_TRACE(next);
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "take.dv").string();
        auto file = platFileSystem().open(path, WriterFileSystem::Mode::Create);
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->removed());
        const std::string how = next;
        if (how == "renamed") {
            std::filesystem::rename(folder, root / "moved");
        } else {
            std::filesystem::remove_all(folder);
        }
        if (how == "made again") {
            std::filesystem::create_directories(folder);
            std::ofstream{path};
        }
        EXPECT_EQ(file->removed(), how != "renamed");
        file->close();
        std::filesystem::remove_all(root);
    }
}

}  // namespace
}  // namespace capture
