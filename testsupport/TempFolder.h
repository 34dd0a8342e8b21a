// A folder of its own under the temporary directory, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace integration {

class TempFolder {
public:
    // mkdtemp replaces the six X's in place with a unique suffix and creates the directory; if it
    // fails, m_Path stays empty, so valid() is false and the destructor removes nothing.
    explicit TempFolder(const std::string& prefix = "capturechain") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // remove_all with an error_code does not throw, so errors here are dropped silently.
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
    }
    // Copying is deleted so two objects never remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const { return !m_Path.empty(); }
    const std::string& path() const { return m_Path; }
    std::string file(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

}  // namespace integration
