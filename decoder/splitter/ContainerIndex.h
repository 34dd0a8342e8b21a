// A container file's tracks as libavformat reads them through the media input: for each stream
// the decoder table serves, its track and stream description, its decoder-specific data and the
// index of its samples (offset, size, times, key flag). The samples themselves are not kept.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "AacAdtsHeader.h"
#include "ContainerTrackKinds.h"
#include "DataReader.h"
#include "StreamInfo.h"
#include "TrackIndex.h"

namespace UMC {

struct ContainerTrack {
    uint32_t trackType = TRACK_UNKNOWN;
    std::variant<VideoStreamInfo, AudioStreamInfo> info;
    // Parameter sets in start-code form (H.264), the VOL headers (MPEG-4 Part 2), the
    // AudioSpecificConfig (AAC); empty when the stream has none.
    std::vector<uint8_t> decoderSpecific;
    // AAC: what each raw access unit's ADTS header says.
    std::optional<fmt::AacConfig> aac;
    std::vector<IndexEntry> entries;
};

struct ContainerLayout {
    std::vector<ContainerTrack> tracks;
    double duration = -1.0;  // seconds, -1 unknown
};

// Opens the reader's bytes as the libavformat format `formatName` ("avi", "mov") and builds the
// tracks; `tags` name sample entries libavformat leaves without a codec. UMC_ERR_INVALID_STREAM
// when the file cannot be opened or holds no track with a sample; UMC_ERR_ALLOC when memory is
// short.
Status BuildContainerIndex(DataReader& reader, std::mutex& readerLock, const char* formatName,
                           std::span<const ContainerTagKind> tags, ContainerLayout& layout);

}  // namespace UMC
