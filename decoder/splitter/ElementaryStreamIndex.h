// The index of a video elementary stream (SMPTE 421M, AVS) in a file: its start codes found through
// the media input, and the samples cut from them, one coded picture each with the headers in front
// of it. A picture is a key entry when it is an intra picture of its own code or when a sequence
// header or random-access point (an entry point) comes before it.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "DataReader.h"
#include "TrackIndex.h"

namespace UMC {

enum class UnitRole : uint8_t {
    Payload,             // slices and anything not listed: part of the picture before it
    Header,              // user data, extensions: go with the next picture
    RandomAccessHeader,  // an entry point: goes with the next picture, which is a key entry
    SequenceHeader,      // the same, and its bytes open the decoder
    Picture,
    KeyPicture,
};

struct StartCodeRole {
    uint8_t first;  // the byte after 00 00 01, first and last of a range
    uint8_t last;
    UnitRole role;
};

struct ElementaryFormat {
    std::span<const StartCodeRole> roles;
    // Whether a picture's own unit carries coded data (SMPTE 421M frames do; AVS picture headers
    // are followed by slice units).
    bool pictureCarriesPayload;
};

struct ElementaryLayout {
    // In file order; times not set.
    std::vector<IndexEntry> entries;
    // The first sequence header and what follows it up to the first picture, start codes included.
    std::vector<uint8_t> headers;
};

// Scans the reader's bytes (under `readerLock`); UMC_ERR_INVALID_STREAM when no picture is found,
// UMC_ERR_ALLOC when memory is short.
Status BuildElementaryIndex(DataReader& reader, std::mutex& readerLock, const ElementaryFormat& format,
                            ElementaryLayout& layout);

}  // namespace UMC
