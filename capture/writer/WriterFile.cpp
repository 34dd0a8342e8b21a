// The writer's file layer over plat::File.
#include "WriterFile.h"

#include <cerrno>

#include "File.h"

namespace capture {
namespace {

class PlatWriterFile final : public WriterFile {
public:
    // The path is kept in UTF-8 so that removed() can look up what that name refers to now.
    PlatWriterFile(plat::File file, std::string path) : m_File(std::move(file)), m_Path(std::move(path)) {}
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        // An empty span succeeds without a platform call. On any other failure, failed() copies
        // the file's error into errno and supplies the false result.
        return bytes.empty() || m_File.writeAt(offset, bytes.data(), bytes.size()) || failed();
    }
    std::optional<uint64_t> size() const override { return m_File.size(); }
    bool truncate(uint64_t size) override { return m_File.truncate(size) || failed(); }
    bool close() override { return m_File.close() || failed(); }
    bool removed() const override {
        const std::optional<uint64_t> links = m_File.linkCount();
        // A link count that is unknown or not zero both return false here, so removed() reports a
        // loss only when the count is known to be zero.
        if (links != uint64_t{0}) return false;  // the usual case, decided without a path lookup
        return LostItsName(links, m_File.identity(), plat::fileIdentity(m_Path));
    }

private:
    // The file's own error becomes errno, which later calls may have changed meanwhile.
    bool failed() const {
        // The error is copied into errno so that callers such as WriterCore::FailIo find the
        // reason there.
        errno = m_File.lastError();
        return false;
    }

private:
    plat::File m_File;
    const std::string m_Path;
};

class PlatWriterFileSystem final : public WriterFileSystem {
public:
    std::unique_ptr<WriterFile> open(const std::string& utf8Path, Mode mode) override {
        plat::File file;
        // Create maps to an exclusive create, so an existing name fails and its reason reaches
        // errno.
        if (!file.open(utf8Path, mode == Mode::Create ? plat::File::Mode::CreateExclusive
                                                      : plat::File::Mode::ReadWrite)) {
            errno = file.lastError();
            return nullptr;
        }
        return std::make_unique<PlatWriterFile>(std::move(file), utf8Path);
    }
    bool remove(const std::string& utf8Path) override { return plat::deleteFile(utf8Path); }
    bool exists(const std::string& utf8Path) const override { return plat::fileExists(utf8Path); }
};

}  // namespace

bool LostItsName(std::optional<uint64_t> links, std::optional<plat::FileIdentity> open,
                 std::optional<plat::FileIdentity> named) {
    // For example, zero links with a path naming nothing gives true. Zero links with the path
    // naming this same file gives false, as a file system reporting no links for a live file
    // would. Three links gives false.
    return links == uint64_t{0} && (!named || named != open);
}

WriterFileSystem& platFileSystem() {
    // A function-local static, so every caller shares the one instance, built on first use.
    static PlatWriterFileSystem fs;
    return fs;
}

}  // namespace capture
