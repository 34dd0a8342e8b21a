// The device-graph library's creation function as the exports see it in the tests: no device
// object unless a test hands one in.
#include "TestDeviceFactory.h"

namespace capture::test {
testsupport::FakePivrex* g_ExportDevice = nullptr;
}

extern "C" HRESULT ICreateInstanceIPivrex(IPIVREX** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!capture::test::g_ExportDevice) return E_OUTOFMEMORY;
    capture::test::g_ExportDevice->AddRef();
    *out = capture::test::g_ExportDevice;
    return S_OK;
}
