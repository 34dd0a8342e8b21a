// The writer's file layer over plat::File.
#include "WriterFile.h"

#include <cerrno>

#include "File.h"

namespace capture {
namespace {

class PlatWriterFile final : public WriterFile {
public:
    explicit PlatWriterFile(plat::File file) : m_File(std::move(file)) {}
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        return bytes.empty() || m_File.writeAt(offset, bytes.data(), bytes.size()) || failed();
    }
    std::optional<uint64_t> size() const override { return m_File.size(); }
    bool truncate(uint64_t size) override { return m_File.truncate(size) || failed(); }
    bool close() override { return m_File.close() || failed(); }
    bool removed() const override { return m_File.linkCount() == uint64_t{0}; }

private:
    // The file's own error becomes errno, which later calls may have changed meanwhile.
    bool failed() const {
        errno = m_File.lastError();
        return false;
    }

private:
    plat::File m_File;
};

class PlatWriterFileSystem final : public WriterFileSystem {
public:
    std::unique_ptr<WriterFile> open(const std::string& utf8Path, Mode mode) override {
        plat::File file;
        if (!file.open(utf8Path, mode == Mode::Create ? plat::File::Mode::CreateExclusive
                                                      : plat::File::Mode::ReadWrite)) {
            errno = file.lastError();
            return nullptr;
        }
        return std::make_unique<PlatWriterFile>(std::move(file));
    }
    bool remove(const std::string& utf8Path) override { return plat::deleteFile(utf8Path); }
    bool exists(const std::string& utf8Path) const override { return plat::fileExists(utf8Path); }
};

}  // namespace

WriterFileSystem& platFileSystem() {
    static PlatWriterFileSystem fs;
    return fs;
}

}  // namespace capture
