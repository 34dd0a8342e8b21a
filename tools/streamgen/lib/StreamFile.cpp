// Output files of streamgen.
#include "StreamFile.h"

#include <cstring>

namespace streamgen {

// Always returns false so it can follow `||`; the message joins the action, m_Path and the text of
// the file's last error code.
bool StreamFile::fail(const char* what, std::string* error) const {
    if (error) *error = std::string(what) + " " + m_Path + ": " + std::strerror(m_File.lastError());
    return false;
}

bool StreamFile::create(const std::string& path, std::string* error) {
    m_Path = path;
    // fail runs only when open fails.
    return m_File.open(path, plat::File::Mode::CreateTruncate) || fail("cannot create", error);
}

bool StreamFile::write(std::span<const uint8_t> bytes, std::string* error) {
    return m_File.write(bytes.data(), bytes.size()) || fail("cannot write", error);
}

// A failed close uses the same "cannot write" wording as a failed write.
bool StreamFile::close(std::string* error) { return m_File.close() || fail("cannot write", error); }

bool WriteStreamFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    StreamFile file;
    // Stops at the first step that fails, leaving that step's message in *error.
    return file.create(path, error) && file.write(bytes, error) && file.close(error);
}

}  // namespace streamgen
