/*
 * Opens each library with dlopen and fills its function table by walking that table's export rows
 * in order and storing each dlsym result. A failure to open or a missing name is logged and passed
 * to the error box, if one was given, and ends the walk. load binds capture then decoder, unload
 * frees decoder then capture, and the destructor unloads.
 */
#include "LibraryBinding.h"

#include <dlfcn.h>

#include "ExportTable.h"
#include "Log.h"
#include "Utf16.h"

namespace app {

namespace {

// Overloads picked by the table's type let the single loadLibrary template find the export list
// that belongs to it.
std::span<const ExportSlot<CaptureFunctions>> exportsOf(const CaptureFunctions&) { return captureExports(); }
std::span<const ExportSlot<DecoderFunctions>> exportsOf(const DecoderFunctions&) { return decoderExports(); }

}  // namespace

LibraryBinding::LibraryBinding(std::string folder, ErrorBox errorBox)
    : m_Folder(std::move(folder)), m_ErrorBox(std::move(errorBox)) {}

LibraryBinding::~LibraryBinding() { unload(); }

template <class Table>
bool LibraryBinding::loadLibrary(const char* file, void*& handle, Table& table) {
    // Cleared first, so a retry or a failed bind never keeps pointers from an earlier one.
    table = Table{};
    const std::string path = m_Folder + file;
    // A handle already held is reused, so calling again after a missing export binds the same
    // library without opening it again; RTLD_NOW resolves its undefined symbols here rather than
    // at a first call.
    if (!handle) handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const std::string text = "Cannot load " + path + ": " + (why ? why : "unknown error");
        plat::log(plat::LogLevel::Error, "app", "%s", text.c_str());
        if (m_ErrorBox) m_ErrorBox(plat::fromUtf8(text));
        return false;
    }
    for (const auto& slot : exportsOf(table)) {
        void* address = dlsym(handle, slot.name);
        if (!address) {
            // The library stays loaded with what was bound before this name; nothing is called
            // through the null pointers after it.
            const std::string text = path + " has no export " + slot.name + ".";
            plat::log(plat::LogLevel::Error, "app", "%s", text.c_str());
            if (m_ErrorBox) m_ErrorBox(plat::fromUtf8(text));
            // Returning here leaves this slot and every later one null, since the table was
            // cleared on entry.
            return false;
        }
        slot.assign(table, address);
    }
    return true;
}

bool LibraryBinding::loadCaptureLibrary() {
    return loadLibrary(kCaptureLibraryFile, m_CaptureHandle, m_Capture);
}

bool LibraryBinding::loadDecoderLibrary() {
    return loadLibrary(kDecoderLibraryFile, m_DecoderHandle, m_Decoder);
}

void LibraryBinding::freeDecoderLibrary() {
    if (!m_DecoderHandle) return;
    // A nonzero dlclose means the unload failed; the early return keeps the handle and the table
    // as they were.
    if (dlclose(m_DecoderHandle) != 0) return;
    m_DecoderHandle = nullptr;
    m_Decoder = DecoderFunctions{};
}

void LibraryBinding::freeCaptureLibrary() {
    if (!m_CaptureHandle) return;
    dlclose(m_CaptureHandle);
    m_CaptureHandle = nullptr;
    // Cleared as well, so nothing can reach an unloaded library.
    m_Capture = CaptureFunctions{};
}

void LibraryBinding::load() {
    // The results are dropped: each failure has already been logged and boxed, and the decoder
    // library is still loaded when the capture library failed.
    loadCaptureLibrary();
    loadDecoderLibrary();
}

void LibraryBinding::unload() {
    freeDecoderLibrary();
    freeCaptureLibrary();
}

}  // namespace app
