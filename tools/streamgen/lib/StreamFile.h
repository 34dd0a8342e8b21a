// The files the generators write: created or truncated, every byte written or an error that names
// the file, a failed close included.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "File.h"

namespace streamgen {

class StreamFile {
public:
    // False with *error "cannot create PATH: <the system's reason>".
    bool create(const std::string& path, std::string* error);
    // False with *error "cannot write PATH: <the system's reason>" (a failed close too).
    bool write(std::span<const uint8_t> bytes, std::string* error);
    bool close(std::string* error);

private:
    bool fail(const char* what, std::string* error) const;

    plat::File m_File;
    std::string m_Path;
};

// `bytes` as the whole file at path. False with *error on failure.
bool WriteStreamFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace streamgen
