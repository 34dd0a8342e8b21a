// A writer file layer in memory for tests. Writes up to `keepLimit` bytes are kept; larger ones
// only extend the file (their bytes read back as zeros), so a test can pass 4 GiB of media and
// still read every header and table. Failures can be injected by path; like real files, failures
// leave their reason in errno (an injected open failure EACCES, a write past the limit ENOSPC).
// A file removed while open behaves as on a real disk: writes to it still succeed, and go nowhere.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "WriterFile.h"

namespace capture::test {

class MemoryFileSystem final : public WriterFileSystem {
public:
    explicit MemoryFileSystem(size_t keepLimit = 1u << 20) : m_KeepLimit(keepLimit) {}

    std::unique_ptr<WriterFile> open(const std::string& path, Mode mode) override;
    bool remove(const std::string& path) override;

    bool exists(const std::string& path) const override;
    uint64_t size(const std::string& path) const;
    // Kept bytes of [offset, offset + length) clipped to the file size; zeros where nothing was kept.
    std::vector<uint8_t> read(const std::string& path, uint64_t offset, uint64_t length) const;
    std::vector<uint8_t> contents(const std::string& path) const { return read(path, 0, size(path)); }
    std::vector<std::string> paths() const;

    void failOpen(const std::string& path) {
        std::lock_guard g(m_Mutex);
        m_FailOpen.insert(path);
    }
    void allowOpen(const std::string& path) {
        std::lock_guard g(m_Mutex);
        m_FailOpen.erase(path);
    }
    // Writes to this path that would end past `limit` fail; like a full disk, such a write still
    // stores its bytes up to the limit.
    void failWritesPast(const std::string& path, uint64_t limit) {
        std::lock_guard g(m_Mutex);
        m_WriteLimit[path] = limit;
    }

    // Runs around every write (outside the layer's lock), e.g. to hold a writer in its write.
    void setWriteHooks(std::function<void()> before, std::function<void()> after) {
        std::lock_guard g(m_Mutex);
        m_Before = std::move(before);
        m_After = std::move(after);
    }

    struct Data {
        uint64_t generation = 0;  // which creation of the name this is
        uint64_t size = 0;
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writes;  // kept writes, in order
    };

private:
    friend class MemoryFile;
    bool write(const std::string& path, uint64_t generation, uint64_t offset, std::span<const uint8_t> bytes);
    bool store(const std::string& path, uint64_t generation, uint64_t offset, std::span<const uint8_t> bytes);
    void keep(Data& d, uint64_t offset, std::span<const uint8_t> bytes) const;
    bool truncate(const std::string& path, uint64_t generation, uint64_t size);
    // The file of that creation still has its name.
    bool named(const std::string& path, uint64_t generation) const;

    const size_t m_KeepLimit;
    mutable std::mutex m_Mutex;
    std::map<std::string, Data> m_Files;           // guarded by m_Mutex
    uint64_t m_Generations = 0;                    // guarded by m_Mutex
    std::set<std::string> m_FailOpen;              // guarded by m_Mutex
    std::map<std::string, uint64_t> m_WriteLimit;  // guarded by m_Mutex
    std::function<void()> m_Before, m_After;       // guarded by m_Mutex
};

}  // namespace capture::test
