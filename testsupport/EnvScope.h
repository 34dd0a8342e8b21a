// Sets an environment variable for a scope and restores what was there (or its absence) after.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

class EnvScope {
public:
    EnvScope(const char* name, const std::string& value) : m_Name(name) {
        if (const char* old = std::getenv(name)) {
            m_Old = old;
            m_Had = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

}  // namespace testsupport
