/*
 * Builds two constant tables that pair each export name of the capture and decoder libraries with
 * a small function that stores an untyped address into the member of the same name in
 * CaptureFunctions or DecoderFunctions, and hands them out as spans. The order of the rows is the
 * binding order: the loader walks a span and stops at the first name it cannot find, so only the
 * rows before that name end up bound. Static checks tie the number of rows to the size of each
 * table.
 */
#include "ExportTable.h"

#include <type_traits>

namespace app {

namespace {

// Member is a pointer to member fixed at compile time, so each instantiation is a separate plain
// function whose address fits ExportSlot::assign; the cast gives the address from the loader the
// member's exact function pointer type.
template <auto Member, class Table>
void assignSlot(Table& table, void* address) {
    using Pointer = std::remove_reference_t<decltype(table.*Member)>;
    table.*Member = reinterpret_cast<Pointer>(address);
}

// The stringised name is both the symbol looked up and the member filled, so a row cannot pair one
// name with another member's slot.
#define CAPTURE_SLOT(name) \
    ExportSlot<CaptureFunctions> { #name, &assignSlot < &CaptureFunctions::name> }
#define DECODER_SLOT(name) \
    ExportSlot<DecoderFunctions> { #name, &assignSlot < &DecoderFunctions::name> }

// Rows follow the member order of CaptureFunctions; CaptureInitialize is the second row, so a
// library without it leaves only CaptureCreate bound.
constexpr ExportSlot<CaptureFunctions> kCaptureExports[] = {
    CAPTURE_SLOT(CaptureCreate),
    CAPTURE_SLOT(CaptureInitialize),
    CAPTURE_SLOT(CaptureAllReset),
    CAPTURE_SLOT(CaptureDecoderReset),
    CAPTURE_SLOT(CaptureGetConnectType),
    CAPTURE_SLOT(CaptureSetConnectType),
    CAPTURE_SLOT(CaptureStart),
    CAPTURE_SLOT(CaptureEnd),
    CAPTURE_SLOT(CaptureChangeDevice),
    CAPTURE_SLOT(CaptureSaveStart),
    CAPTURE_SLOT(CaptureAutoSplitSaveStart),
    CAPTURE_SLOT(CaptureManualSplit),
    CAPTURE_SLOT(CaptureSaveEnd),
    CAPTURE_SLOT(CaptureDeckControl),
    CAPTURE_SLOT(CaptureDeckStatus),
    CAPTURE_SLOT(CaptureGetDiskFreeSpace),
    CAPTURE_SLOT(CaptureSetDiskFreeSpace),
    CAPTURE_SLOT(CaptureGetDiskFreeSpaceMB),
    CAPTURE_SLOT(CaptureEnableDiscardMode),
    CAPTURE_SLOT(CaptureTavrinStatus),
    CAPTURE_SLOT(CaptureTavrinControl),
    CAPTURE_SLOT(CaptureGetDeviceFilterList),
    CAPTURE_SLOT(CaptureSetPreviewEnabled),
    CAPTURE_SLOT(CaptureGetGraphBuilderEnabled),
    CAPTURE_SLOT(CaptureSetDeviceStatusEnabled),
    CAPTURE_SLOT(CaptureSaveParameters),
    CAPTURE_SLOT(CaptureResetDeviceDriver),
};

// DecoderSetInvalidBreak is the last row, so a library lacking only that name still gets the 29
// pointers before it.
constexpr ExportSlot<DecoderFunctions> kDecoderExports[] = {
    DECODER_SLOT(DecoderCreate),
    DECODER_SLOT(DecoderDestroy),
    DECODER_SLOT(DecoderSetLevelMeterCallBackFunc),
    DECODER_SLOT(DecoderSetImageBitsCallBackFunc),
    DECODER_SLOT(DecoderPlayFile),
    DECODER_SLOT(DecoderSetStreamType),
    DECODER_SLOT(DecoderSetStream),
    DECODER_SLOT(DecoderPlayStream),
    DECODER_SLOT(DecoderGetStreamingInit),
    DECODER_SLOT(DecoderStop),
    DECODER_SLOT(DecoderPause),
    DECODER_SLOT(DecoderReset),
    DECODER_SLOT(DecoderSetPreviewWnd),
    DECODER_SLOT(DecoderSetChangeMessage),
    DECODER_SLOT(DecoderSetPreviewSize),
    DECODER_SLOT(DecoderSetPlaySpeed),
    DECODER_SLOT(DecoderGetUserOffsetAudioDelay),
    DECODER_SLOT(DecoderSetUserOffsetAudioDelay),
    DECODER_SLOT(DecoderGetAudioDelay),
    DECODER_SLOT(DecoderIsCreated),
    DECODER_SLOT(DecoderIsPlaying),
    DECODER_SLOT(DecoderSetPreviewEnabled),
    DECODER_SLOT(DecoderGetAudioMute),
    DECODER_SLOT(DecoderSetAudioMute),
    DECODER_SLOT(DecoderSetAudioVolume),
    DECODER_SLOT(DecoderScreenShot),
    DECODER_SLOT(DecoderGetBlueBack),
    DECODER_SLOT(DecoderSetBlueBack),
    DECODER_SLOT(DecoderSetVSMode),
    DECODER_SLOT(DecoderSetInvalidBreak),
};

#undef CAPTURE_SLOT
#undef DECODER_SLOT

// Every pointer of a table has a row: a table member without a name would never be bound.
static_assert(std::size(kCaptureExports) == 27 && sizeof(CaptureFunctions) == 27 * sizeof(void*));
// The size check assumes the tables hold nothing but pointers the size of void*; a member added
// without a row changes sizeof and stops the build.
static_assert(std::size(kDecoderExports) == 30 && sizeof(DecoderFunctions) == 30 * sizeof(void*));

}  // namespace

// The spans view static arrays, so they stay valid for the whole run of the program.
std::span<const ExportSlot<CaptureFunctions>> captureExports() { return kCaptureExports; }
std::span<const ExportSlot<DecoderFunctions>> decoderExports() { return kDecoderExports; }

}  // namespace app
