// The library's one export: creates a device object and hands out its only reference.
#include <new>

#include "IPivrex.h"
#include "Pivrex.h"

extern "C" __attribute__((visibility("default"))) HRESULT ICreateInstanceIPivrex(IPIVREX** out) {
    if (out == nullptr) return E_POINTER;
    auto* object = new (std::nothrow) pivrex::CPivrex();
    if (object == nullptr) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = object->QueryInterface(IID_IPIVREX, reinterpret_cast<void**>(out));
    object->Release();
    return hr;
}
