// Loads libcapture.so and libdecoder.so from the program's folder with dlopen and binds every
// export by name, in the fixed binding order, into the function tables. A library that cannot be
// loaded, or lacks an export, is reported in an error box that names the path and the loader's
// reason or the missing export; the pointers from the missing name on stay null.
#pragma once

#include <functional>
#include <string>

#include "LibrarySet.h"

namespace app {

inline constexpr const char* kCaptureLibraryFile = "libcapture.so";
inline constexpr const char* kDecoderLibraryFile = "libdecoder.so";

class LibraryBinding : public LibrarySet {
public:
    using ErrorBox = std::function<void(const std::u16string& text)>;

    // folder ends in '/' (or is empty: the bare file names, found by the loader's search).
    LibraryBinding(std::string folder, ErrorBox errorBox);
    ~LibraryBinding() override;
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    // True when the library was loaded and all of its exports bound.
    bool loadCaptureLibrary();
    bool loadDecoderLibrary();
    // A failed unload leaves the handle and the pointers in place.
    void freeDecoderLibrary();
    void freeCaptureLibrary();

    void load() override;
    void unload() override;
    const CaptureFunctions& capture() const override { return m_Capture; }
    const DecoderFunctions& decoder() const override { return m_Decoder; }

private:
    template <class Table>
    bool loadLibrary(const char* file, void*& handle, Table& table);

    std::string m_Folder;
    ErrorBox m_ErrorBox;
    void* m_CaptureHandle = nullptr;
    void* m_DecoderHandle = nullptr;
    CaptureFunctions m_Capture;
    DecoderFunctions m_Decoder;
};

}  // namespace app
