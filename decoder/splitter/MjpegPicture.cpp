// Motion-JPEG picture size search (ITU-T T.81 Annex B markers) and the splitter's form of a
// completed picture.
#include "MjpegPicture.h"

#include <algorithm>

#include "ByteReader.h"
#include "JpegCompletion.h"
#include "JpegSegment.h"

namespace UMC {

namespace {

// The splitter's pictures: the tables component by component, before the last start of scan or,
// without one, before the EOI.
constexpr fmt::JpegCompletionLayout kSplitterJpegLayout{fmt::jpeg_annex_k::DhtOrder::PerComponent,
                                                        fmt::JpegTablePlace::BeforeLastScanOrEnd};

}  // namespace

std::optional<PictureSize> SearchBaselinePictureSize(std::span<const uint8_t> window) {
    const size_t limit = std::min(window.size(), kPictureSizeSearchBytes);
    auto find = [&](size_t from, uint8_t marker) -> std::optional<size_t> {
        for (size_t i = from; i < limit && i + 1 < window.size(); ++i)
            if (window[i] == fmt::kJpegMarkerPrefix && window[i + 1] == marker) return i;
        return std::nullopt;
    };
    const std::optional<size_t> soi = find(0, fmt::kJpegSOI);
    if (!soi) return std::nullopt;
    const std::optional<size_t> sof = find(*soi, fmt::kJpegSOF0);
    if (!sof || *sof + fmt::kJpegSof0LinesOffset + fmt::kJpegSof0SizeFieldsBytes > window.size())
        return std::nullopt;
    fmt::ByteReader fields(window.subspan(*sof + fmt::kJpegSof0LinesOffset, fmt::kJpegSof0SizeFieldsBytes));
    PictureSize size;
    size.height = fields.u16be();
    size.width = fields.u16be();
    return size;
}

size_t CompleteMjpegPicture(std::span<const uint8_t> picture, std::span<uint8_t> out) {
    // A damaged picture is completed by what its walk met before the damage.
    fmt::JpegImage image;
    fmt::WalkJpegImage(picture, image);
    const fmt::JpegCompletion completion = fmt::CompleteJpegPicture(picture, image, kSplitterJpegLayout);
    if (completion.size == 0 || completion.size > out.size()) return 0;
    auto at = out.begin();
    for (size_t i = 0; i < completion.count; ++i)
        at = std::copy(completion.pieces[i].begin(), completion.pieces[i].end(), at);
    return completion.size;
}

}  // namespace UMC
