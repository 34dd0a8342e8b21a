/*
 * Tests LibraryBinding against fake libraries found in folders named by the FAKE_*_DIR build
 * macros: a complete pair, a folder holding only the decoder library, and a pair in which some
 * exports are missing. Which slots got bound is read by copying a table's bytes into an array of
 * pointers, and the error box texts are collected as UTF-8 so the tests can check which path or
 * export they name.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "LibraryBinding.h"
#include "Utf16.h"

namespace app {
namespace {

// Each table is an array of pointers in all but name (the export table pins its size).
template <class Table>
std::vector<bool> boundSlots(const Table& table) {
    // The array length is sizeof(Table)/sizeof(void*), 27 for the capture table and 30 for the
    // decoder table; the memcpy reads every slot without naming members, so a slot left unset also
    // shows up.
    std::array<void*, sizeof(Table) / sizeof(void*)> slots{};
    std::memcpy(slots.data(), &table, sizeof(Table));
    std::vector<bool> bound;
    for (void* slot : slots) bound.push_back(slot != nullptr);
    return bound;
}

template <class Table>
size_t boundCount(const Table& table) {
    size_t n = 0;
    // A bool adds 0 or 1, so n counts the non-null slots.
    for (bool b : boundSlots(table)) n += b;
    return n;
}

struct Boxes {
    std::vector<std::string> texts;
    LibraryBinding::ErrorBox sink() {
        // The lambda keeps `this`; in each test Boxes is declared before the binding and so is
        // destroyed after it.
        return [this](const std::u16string& text) { texts.push_back(plat::toUtf8(text)); };
    }
};

TEST(LibraryBinding, CompleteLibrariesBindEveryExportToItsOwnName) {
    Boxes boxes;
    const std::string folder = FAKE_COMPLETE_DIR "/";
    LibraryBinding binding(folder, boxes.sink());
    EXPECT_TRUE(binding.loadCaptureLibrary());
    EXPECT_TRUE(binding.loadDecoderLibrary());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(boundCount(binding.capture()), 27u);
    EXPECT_EQ(boundCount(binding.decoder()), 30u);

    // RTLD_NOLOAD returns a handle only when the library is already loaded, so this checks that
    // the binding loaded it; the dlclose calls below drop just the references these two calls
    // added.
    void* capture = dlopen((folder + kCaptureLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* decoder = dlopen((folder + kDecoderLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(capture && decoder);
    EXPECT_EQ(reinterpret_cast<void*>(binding.capture().CaptureResetDeviceDriver),
              dlsym(capture, "CaptureResetDeviceDriver"));
    EXPECT_EQ(reinterpret_cast<void*>(binding.capture().CaptureGetDeviceFilterList),
              dlsym(capture, "CaptureGetDeviceFilterList"));
    EXPECT_EQ(reinterpret_cast<void*>(binding.decoder().DecoderSetStream),
              dlsym(decoder, "DecoderSetStream"));
    dlclose(capture);
    dlclose(decoder);

    // After unload both tables read as all null again.
    binding.unload();
    EXPECT_EQ(boundCount(binding.capture()), 0u);
    EXPECT_EQ(boundCount(binding.decoder()), 0u);
}

TEST(LibraryBinding, MissingLibraryShowsOneBoxWithThePathAndTheDecoderStillLoads) {
    // A folder with only the decoder library: the capture library cannot be loaded.
    Boxes boxes;
    const std::string folder = FAKE_DECODER_ONLY_DIR "/";
    LibraryBinding binding(folder, boxes.sink());
    binding.load();
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Only the capture library fails, so there is one box, and the decoder table is still fully
    // bound.
    EXPECT_NE(boxes.texts[0].find(folder + "libcapture.so"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boundCount(binding.capture()), 0u);
    EXPECT_EQ(boundCount(binding.decoder()), 30u);
}

TEST(LibraryBinding, MissingExportLeavesItAndEveryLaterSlotUnboundAndNamesIt) {
    Boxes boxes;
    const std::string folder = FAKE_PARTIAL_DIR "/";
    LibraryBinding binding(folder, boxes.sink());
    EXPECT_FALSE(binding.loadCaptureLibrary());
    EXPECT_FALSE(binding.loadDecoderLibrary());

    // The capture library lacks its second name: only the first is bound.
    std::vector<bool> capture(27, false);
    // CaptureInitialize is the second row, so its absence stops the walk after slot 0.
    capture[0] = true;
    EXPECT_EQ(boundSlots(binding.capture()), capture);
    // The decoder library lacks its last name: the 29 before it are bound.
    std::vector<bool> decoder(30, true);
    decoder[29] = false;
    EXPECT_EQ(boundSlots(binding.decoder()), decoder);
    EXPECT_EQ(binding.decoder().DecoderSetInvalidBreak, nullptr);

    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[0].find(folder + "libcapture.so"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find("CaptureInitialize"), std::string::npos) << boxes.texts[0];
    EXPECT_NE(boxes.texts[1].find("DecoderSetInvalidBreak"), std::string::npos) << boxes.texts[1];
}

TEST(LibraryBinding, CallBoundSkipsAnUnboundPointer) {
    // A null ErrorBox is allowed: loadLibrary tests it before calling, so failures are only
    // logged.
    LibraryBinding binding(FAKE_PARTIAL_DIR "/", nullptr);
    binding.loadCaptureLibrary();
    // CaptureGetConnectType is unbound: the call is skipped and gives "no stream".
    StreamFormatRecord format{};
    // -1 is passed as the unbound value and deduces Result as int, so the skipped call returns -1.
    EXPECT_EQ(callBound(binding.capture().CaptureGetConnectType, -1, &format), -1);
    EXPECT_EQ(callBound(binding.capture().CaptureInitialize, 0), 0);
}

}  // namespace
}  // namespace app
