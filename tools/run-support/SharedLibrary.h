// A shared library loaded at run time, its exports bound by name, as the program binds the capture
// and decoder libraries from its own folder.
#pragma once

#include <string>

namespace runsupport {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False with `error` set (the path and the loader's message) when the library cannot be loaded.
    bool open(const std::string& path, std::string& error);
    // Binds the export `name` to `slot`; false with `error` set when the library lacks it.
    template <class Fn>
    bool bind(const char* name, Fn& slot, std::string& error) {
        void* symbol = lookup(name, error);
        if (symbol) slot = reinterpret_cast<Fn>(symbol);
        return symbol != nullptr;
    }

private:
    void* lookup(const char* name, std::string& error);

    void* m_Handle = nullptr;
};

}  // namespace runsupport
