// The file layer under the recording writer. Recording files are written only at explicit
// offsets (appends and header patches alike), so a test can put a layer underneath that keeps
// just the header ranges and still crosses 4 GiB.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "File.h"

namespace capture {

class WriterFile {
public:
    virtual ~WriterFile() = default;
    // All bytes or false. Every failure leaves its reason in errno.
    virtual bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    virtual std::optional<uint64_t> size() const = 0;
    // The file ends at `size`: what a failed write left past it is cut off.
    virtual bool truncate(uint64_t size) = 0;
    // False when the close reported an error (data may not have reached the disk).
    virtual bool close() = 0;
    // True once the file has no name left (it was deleted, alone or with its folder): writes to it
    // still succeed, but what it holds is gone when it closes.
    virtual bool removed() const = 0;
};

class WriterFileSystem {
public:
    // Create: a new empty file, written by this writer only; a name that exists is refused
    // (errno EEXIST), so a recording never overwrites a file. ReadWrite: an existing file, for
    // the final header patch. A failed open leaves its reason in errno.
    enum class Mode { Create, ReadWrite };

    virtual ~WriterFileSystem() = default;
    virtual std::unique_ptr<WriterFile> open(const std::string& utf8Path, Mode mode) = 0;
    virtual bool remove(const std::string& utf8Path) = 0;
    virtual bool exists(const std::string& utf8Path) const = 0;
};

// An open file has lost its name when no link is left and its path names no file or another one.
// Some file systems (FUSE ones among them) report no links for a live file, so the link count alone
// does not decide.
bool LostItsName(std::optional<uint64_t> links, std::optional<plat::FileIdentity> open,
                 std::optional<plat::FileIdentity> named);

// Real files (plat::File).
WriterFileSystem& platFileSystem();

}  // namespace capture
