// The file layer under the recording writer. Recording files are written only at explicit
// offsets (appends and header patches alike), so a test can put a layer underneath that keeps
// just the header ranges and still crosses 4 GiB.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace capture {

class WriterFile {
  public:
    virtual ~WriterFile() = default;
    // All bytes or false.
    virtual bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    virtual std::optional<uint64_t> size() const = 0;
    // False when the close reported an error (data may not have reached the disk).
    virtual bool close() = 0;
};

class WriterFileSystem {
  public:
    // Create: a new empty file (an existing one is truncated), written by this writer only.
    // ReadWrite: an existing file, for the final header patch.
    enum class Mode { Create, ReadWrite };

    virtual ~WriterFileSystem() = default;
    virtual std::unique_ptr<WriterFile> open(const std::string& utf8Path, Mode mode) = 0;
    virtual bool remove(const std::string& utf8Path) = 0;
};

// Real files (plat::File).
WriterFileSystem& platFileSystem();

}  // namespace capture
