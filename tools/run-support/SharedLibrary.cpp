#include "SharedLibrary.h"

#include <dlfcn.h>

namespace runsupport {

SharedLibrary::~SharedLibrary() {
    if (m_Handle) dlclose(m_Handle);
}

bool SharedLibrary::open(const std::string& path, std::string& error) {
    // The library stays mapped after it is let go: the media libraries it loads keep what they
    // allocated for the process's life, which an unmapped library would leave reachable from nowhere
    // (a leak report at exit, with no names in it).
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_Handle) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown");
        return false;
    }
    return true;
}

void* SharedLibrary::lookup(const char* name, std::string& error) {
    if (!m_Handle) {
        error = std::string("export ") + name + " not found: no library is loaded";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(m_Handle, name);
    if (!symbol) {
        const char* why = dlerror();
        error = std::string("export ") + name + " not found: " + (why ? why : "unknown");
    }
    return symbol;
}

}  // namespace runsupport
