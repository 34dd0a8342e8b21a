// A file mapped read-only into memory, whose pages can be given back once read, so that pushing a
// long recording does not keep all of it resident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace decoderun {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False with `error` set when the file cannot be opened or mapped. An empty file maps to no bytes.
    bool open(const std::string& path, std::string& error);
    std::span<const uint8_t> bytes() const { return {m_Data, m_Size}; }
    // Gives back the whole pages before `offset`, once they make a batch or `offset` is the end;
    // the bytes stay readable (read again from the file).
    void release(size_t offset);
    // Gives back every page after a pass over the whole file; the pages read again afterwards go
    // back with the next release calls, counted from the start.
    void releaseAll();

private:
    static constexpr size_t kReleaseBatchBytes = 8 << 20;

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Released = 0;  // the pages before it were given back
};

}  // namespace decoderun
