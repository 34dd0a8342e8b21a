/*
 * Opens the capture library at a given path and fills each of the struct's function-pointer fields
 * from the export of the matching name, so that callers reach the library only through these
 * fields.
 */
#include "CaptureLibrary.h"

namespace capturerun {

bool CaptureLibrary::load(const std::string& path, std::string& error) {
    // The && chain stops at the first open or bind that fails, so no later export is looked up and
    // `error` carries only that first failure; the fields not reached keep their earlier value,
    // null on a fresh object.
    return m_Library.open(path, error) && m_Library.bind("CaptureCreate", Create, error) &&
           m_Library.bind("CaptureInitialize", Initialize, error) &&
           m_Library.bind("CaptureStart", Start, error) && m_Library.bind("CaptureEnd", End, error) &&
           m_Library.bind("CaptureSetConnectType", SetConnectType, error) &&
           m_Library.bind("CaptureChangeDevice", ChangeDevice, error) &&
           m_Library.bind("CaptureSaveStart", SaveStart, error) &&
           m_Library.bind("CaptureAutoSplitSaveStart", AutoSplitSaveStart, error) &&
           m_Library.bind("CaptureManualSplit", ManualSplit, error) &&
           m_Library.bind("CaptureSaveEnd", SaveEnd, error) &&
           m_Library.bind("CaptureSetDiskFreeSpace", SetDiskFreeSpace, error) &&
           m_Library.bind("CaptureGetDeviceFilterList", GetDeviceFilterList, error) &&
           m_Library.bind("CaptureGetConnectType", GetConnectType, error);
}

}  // namespace capturerun
