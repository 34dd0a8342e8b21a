#include "CaptureLibrary.h"

#include <dlfcn.h>

namespace capturerun {

namespace {

template <class Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string& error) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        const char* why = dlerror();
        error = std::string("export ") + name + " not found: " + (why ? why : "unknown");
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

CaptureLibrary::~CaptureLibrary() {
    if (m_Handle) dlclose(m_Handle);
}

bool CaptureLibrary::load(const std::string& path, std::string& error) {
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_Handle) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown");
        return false;
    }
    return bind(m_Handle, "CaptureCreate", Create, error) &&
           bind(m_Handle, "CaptureInitialize", Initialize, error) &&
           bind(m_Handle, "CaptureStart", Start, error) && bind(m_Handle, "CaptureEnd", End, error) &&
           bind(m_Handle, "CaptureSetConnectType", SetConnectType, error) &&
           bind(m_Handle, "CaptureChangeDevice", ChangeDevice, error) &&
           bind(m_Handle, "CaptureSaveStart", SaveStart, error) &&
           bind(m_Handle, "CaptureAutoSplitSaveStart", AutoSplitSaveStart, error) &&
           bind(m_Handle, "CaptureManualSplit", ManualSplit, error) &&
           bind(m_Handle, "CaptureSaveEnd", SaveEnd, error) &&
           bind(m_Handle, "CaptureSetDiskFreeSpace", SetDiskFreeSpace, error) &&
           bind(m_Handle, "CaptureGetDeviceFilterList", GetDeviceFilterList, error) &&
           bind(m_Handle, "CaptureGetConnectType", GetConnectType, error);
}

}  // namespace capturerun
