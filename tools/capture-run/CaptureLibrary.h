// Loads libcapture.so from a folder at run time and binds its exports by name, as the program does.
#pragma once

#include <string>

#include "CaptureApi.h"
#include "SharedLibrary.h"

namespace capturerun {

struct CaptureLibrary {
    decltype(&CaptureCreate) Create = nullptr;
    decltype(&CaptureInitialize) Initialize = nullptr;
    decltype(&CaptureStart) Start = nullptr;
    decltype(&CaptureEnd) End = nullptr;
    decltype(&CaptureSetConnectType) SetConnectType = nullptr;
    decltype(&CaptureChangeDevice) ChangeDevice = nullptr;
    decltype(&CaptureSaveStart) SaveStart = nullptr;
    decltype(&CaptureAutoSplitSaveStart) AutoSplitSaveStart = nullptr;
    decltype(&CaptureManualSplit) ManualSplit = nullptr;
    decltype(&CaptureSaveEnd) SaveEnd = nullptr;
    decltype(&CaptureSetDiskFreeSpace) SetDiskFreeSpace = nullptr;
    decltype(&CaptureGetDeviceFilterList) GetDeviceFilterList = nullptr;
    decltype(&CaptureGetConnectType) GetConnectType = nullptr;

    // False with `error` set (the path and the loader's message) when the library or one of its
    // exports cannot be found.
    bool load(const std::string& path, std::string& error);

private:
    runsupport::SharedLibrary m_Library;
};

}  // namespace capturerun
