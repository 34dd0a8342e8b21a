#include "Ac3SyncInfo.h"

#include <array>

#include "BitReader.h"

namespace fmt {

namespace {

constexpr uint8_t kSync0 = 0x0B, kSync1 = 0x77;
constexpr uint8_t kMaxBsid = 10;  // 9 and 10: the reduced sample rates some decoders take
constexpr std::array<uint32_t, 3> kRates = {48000, 44100, 32000};
// Table 5.18: the nominal bit rate by frmsizecod / 2.
constexpr std::array<uint32_t, 19> kKbitOfSizeCode = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                      192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kSamplesPerFrame = 1536;
constexpr uint32_t kBitsPerWord = 16;
constexpr size_t kBsiByte = 5;  // bsid, bsmod, then acmod
// Table 5.8: full-bandwidth channels by acmod.
constexpr std::array<int32_t, 8> kChannelsOfMode = {2, 1, 2, 3, 3, 4, 4, 5};
static_assert(kAc3LargestFrameBytes ==
              size_t{kKbitOfSizeCode.back()} * 1000 * kSamplesPerFrame / kRates.back() / kBitsPerWord * 2);

}  // namespace

ParseStatus ReadAc3SyncInfo(std::span<const uint8_t> bytes, Ac3SyncInfo& info) {
    if (bytes.size() < kAc3SyncInfoBytes) return ParseStatus::NeedMore;
    if (bytes[0] != kSync0 || bytes[1] != kSync1) return ParseStatus::Invalid;
    const uint8_t fscod = bytes[4] >> 6, frmsizecod = bytes[4] & 0x3F, bsid = bytes[5] >> 3;
    if (fscod >= kRates.size() || frmsizecod / 2 >= kKbitOfSizeCode.size() || bsid > kMaxBsid)
        return ParseStatus::Invalid;
    info.sampleRate = kRates[fscod];
    info.bitRate = kKbitOfSizeCode[frmsizecod / 2] * 1000;
    // Words per syncframe (table 5.18): the bit rate over the frame rate; at 44.1 kHz the odd
    // frmsizecod carries the word the division leaves over.
    uint32_t words = info.bitRate * kSamplesPerFrame / info.sampleRate / kBitsPerWord;
    if (fscod == 1) words += frmsizecod & 1;
    info.frameBytes = words * 2;
    return ParseStatus::Ok;
}

int32_t Ac3ChannelInfo::channels() const { return kChannelsOfMode[acmod & 7] + (lfeon ? 1 : 0); }

ParseStatus ReadAc3ChannelInfo(std::span<const uint8_t> bytes, Ac3ChannelInfo& info) {
    if (bytes.size() < kAc3ChannelInfoBytes) return ParseStatus::NeedMore;
    if (bytes[0] != kSync0 || bytes[1] != kSync1) return ParseStatus::Invalid;
    BitReader r(bytes.subspan(kBsiByte, kAc3ChannelInfoBytes - kBsiByte));
    r.bits(5 + 3);  // bsid, bsmod
    const uint8_t acmod = static_cast<uint8_t>(r.bits(3));
    constexpr uint8_t kCentre = 1;                   // acmod 1 is centre alone: no centre mix level
    if ((acmod & 1) && acmod != kCentre) r.bits(2);  // cmixlev
    if (acmod & 4) r.bits(2);                        // surmixlev
    if (acmod == 2) r.bits(2);                       // dsurmod
    const bool lfeon = r.flag();
    info = Ac3ChannelInfo{acmod, lfeon};
    return ParseStatus::Ok;
}

}  // namespace fmt
