// In-memory writer file layer for tests.
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace capture::test {

// A handle bound to a path and the generation it was opened on; once that name is removed or
// created again, its writes and truncates succeed without storing anything.
class MemoryFile final : public WriterFile {
public:
    MemoryFile(MemoryFileSystem& fs, std::string path, uint64_t generation)
        : m_Fs(fs), m_Path(std::move(path)), m_Generation(generation) {}
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        // errno is set only for a closed handle, and the write then fails without reaching the
        // layer.
        if (m_Closed) errno = EBADF;
        return !m_Closed && m_Fs.write(m_Path, m_Generation, offset, bytes);
    }
    // The size is looked up by path alone, so after a remove it is 0, or the size of a newer file
    // with that name.
    std::optional<uint64_t> size() const override { return m_Fs.size(m_Path); }
    bool truncate(uint64_t size) override {
        if (m_Closed) errno = EBADF;
        return !m_Closed && m_Fs.truncate(m_Path, m_Generation, size);
    }
    // Closing only blocks later writes and truncates; kept bytes are already in the layer.
    bool close() override {
        m_Closed = true;
        return true;
    }
    bool removed() const override { return !m_Fs.named(m_Path, m_Generation); }

private:
    MemoryFileSystem& m_Fs;
    const std::string m_Path;
    const uint64_t m_Generation;
    bool m_Closed = false;
};

std::unique_ptr<WriterFile> MemoryFileSystem::open(const std::string& path, Mode mode) {
    std::lock_guard g(m_Mutex);
    auto refuse = [](int error) {
        errno = error;
        return nullptr;
    };
    // An injected failure applies to both modes and is checked first.
    if (m_FailOpen.count(path)) return refuse(EACCES);
    if (mode == Mode::Create) {
        const auto [created, isNew] = m_Files.try_emplace(path);
        // Create never reuses an existing name.
        if (!isNew) return refuse(EEXIST);
        // Generations start at 1 and only grow, so a handle to a removed name never matches a file
        // created later under it.
        created->second.generation = ++m_Generations;
    } else if (!m_Files.count(path)) {
        return refuse(ENOENT);
    }
    // Both branches guarantee the entry exists here, so the subscript never inserts.
    return std::make_unique<MemoryFile>(*this, path, m_Files[path].generation);
}

bool MemoryFileSystem::remove(const std::string& path) {
    std::lock_guard g(m_Mutex);
    // Open handles keep their generation and from then on write nowhere.
    return m_Files.erase(path) > 0;
}

bool MemoryFileSystem::named(const std::string& path, uint64_t generation) const {
    std::lock_guard g(m_Mutex);
    const auto it = m_Files.find(path);
    return it != m_Files.end() && it->second.generation == generation;
}

bool MemoryFileSystem::write(const std::string& path, uint64_t generation, uint64_t offset,
                             std::span<const uint8_t> bytes) {
    // The hooks are copied under the lock and run outside it, so a hook may block or call back
    // into the layer; errno from store is restored after the after hook.
    std::function<void()> before, after;
    {
        std::lock_guard g(m_Mutex);
        before = m_Before;
        after = m_After;
    }
    if (before) before();
    const bool ok = store(path, generation, offset, bytes);
    const int error = errno;
    if (after) after();
    errno = error;
    return ok;
}

bool MemoryFileSystem::store(const std::string& path, uint64_t generation, uint64_t offset,
                             std::span<const uint8_t> bytes) {
    std::lock_guard g(m_Mutex);
    auto it = m_Files.find(path);
    if (it == m_Files.end() || it->second.generation != generation) return true;  // removed: gone
    // With limit 100, a 40-byte write at offset 80 ends at 120, so its first 20 bytes are kept,
    // size becomes 100 and it fails; a write starting at or past 100 keeps nothing.
    if (auto limit = m_WriteLimit.find(path);
        limit != m_WriteLimit.end() && offset + bytes.size() > limit->second) {
        // A full disk takes what fits, then says why it took no more.
        if (offset < limit->second) keep(it->second, offset, bytes.first(limit->second - offset));
        errno = ENOSPC;
        return false;
    }
    keep(it->second, offset, bytes);
    return true;
}

void MemoryFileSystem::keep(Data& d, uint64_t offset, std::span<const uint8_t> bytes) const {
    // The size grows even when the bytes themselves are too large to keep.
    d.size = std::max<uint64_t>(d.size, offset + bytes.size());
    if (bytes.size() <= m_KeepLimit) {
        // A rewrite of the same range (header patches, snapshots) replaces the older one.
        std::erase_if(d.writes,
                      [&](const auto& w) { return w.first == offset && w.second.size() <= bytes.size(); });
        // Overlapping writes at other offsets stay; read applies them in order, so the later bytes
        // win.
        d.writes.emplace_back(offset, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

bool MemoryFileSystem::truncate(const std::string& path, uint64_t generation, uint64_t size) {
    std::lock_guard g(m_Mutex);
    auto it = m_Files.find(path);
    if (it == m_Files.end() || it->second.generation != generation) return true;  // removed: gone
    Data& d = it->second;
    d.size = size;
    // Writes starting at or past the new size go; one spanning it is cut, e.g. 8 bytes at 10
    // truncated to 14 keeps 4. Growing the size adds only zeros.
    std::erase_if(d.writes, [&](const auto& w) { return w.first >= size; });
    for (auto& w : d.writes)
        if (w.first + w.second.size() > size) w.second.resize(size - w.first);
    return true;
}

bool MemoryFileSystem::exists(const std::string& path) const {
    std::lock_guard g(m_Mutex);
    return m_Files.count(path) > 0;
}

uint64_t MemoryFileSystem::size(const std::string& path) const {
    std::lock_guard g(m_Mutex);
    auto it = m_Files.find(path);
    return it == m_Files.end() ? 0 : it->second.size;
}

std::vector<uint8_t> MemoryFileSystem::read(const std::string& path, uint64_t offset, uint64_t length) const {
    std::lock_guard g(m_Mutex);
    auto it = m_Files.find(path);
    // A missing file or an offset at or past the end gives an empty result.
    if (it == m_Files.end() || offset >= it->second.size) return {};
    length = std::min(length, it->second.size - offset);
    std::vector<uint8_t> out(length, 0);
    // Kept writes are copied in order over a zeroed buffer, so unkept ranges read as zeros and
    // later writes overwrite earlier ones.
    for (const auto& [at, bytes] : it->second.writes) {
        const uint64_t from = std::max(at, offset);
        const uint64_t to = std::min(at + bytes.size(), offset + length);
        if (from < to) std::memcpy(out.data() + (from - offset), bytes.data() + (from - at), to - from);
    }
    return out;
}

std::vector<std::string> MemoryFileSystem::paths() const {
    std::lock_guard g(m_Mutex);
    std::vector<std::string> out;
    // The map keeps names sorted, so paths come out in that order.
    for (const auto& [p, d] : m_Files) out.push_back(p);
    return out;
}

}  // namespace capture::test
