// DV format detection from the VAUX source (0x60), VAUX source control (0x61) and AAUX source
// (0x50) packs of IEC 61834-4.
#include "DvFormatDetection.h"

#include "DvPacks.h"
#include "SharedTypes.h"

namespace capture {

namespace {

constexpr int32_t kDvWidth = 720;
constexpr int32_t kDvVideoBitrate = 25'000'000;
// For a source pack with this STYPE, the bitrate and frame rate are still taken, but width and
// height are left unchanged.
constexpr uint8_t kStypeNoPictureSize = 2;  // STYPE whose picture size is not taken

// Writes the value and records a finding only when it differs from the stored one, so a value seen
// again in later blocks or polls is reported once; for example, a second height of 480 adds
// nothing.
void storeAndNote(int32_t& stored, int32_t value, CaptureNotify code, FormatFindings& found) {
    if (stored == value) return;
    stored = value;
    found.add(code, value);
}

}  // namespace

// Takes the first source pack and the first control pack whose bcs is 0 or 1 among the block's
// VAUX packs, stopping once both are found. It returns true only when both appear in this block,
// but any fields it updated before returning false stay updated and noted.
bool ParseDvVauxBlock(const fmt::DifBlock& block, StreamFormatState& format, DvAnalysisState& state,
                      FormatFindings& found) {
    if (block.section() != fmt::DifSection::Vaux) return false;
    bool haveSource = false, haveControl = false;
    for (size_t i = 0; i < fmt::DifBlock::kVauxPacks && !(haveSource && haveControl); ++i) {
        const fmt::DifPack pack = block.vauxPack(i);
        if (pack.pc0() == fmt::kPackVauxSource && !haveSource) {
            haveSource = true;
            const fmt::VauxSource source = fmt::DecodeVauxSource(pack);
            // system50 selects 25 frames per second with 576 lines; otherwise 29.97 with 480.
            const int32_t rate = source.system50 ? FRAMERATE_25 : FRAMERATE_29_97;
            const int32_t height = source.system50 ? 576 : 480;
            if (source.stype != kStypeNoPictureSize) {
                storeAndNote(format.width, kDvWidth, CAPN_WIDTH, found);
                storeAndNote(format.height, height, CAPN_HEIGHT, found);
            }
            storeAndNote(state.videoBitrate, kDvVideoBitrate, CAPN_VIDEO_BITRATE, found);
            storeAndNote(format.frameRate, rate, CAPN_FRAME_RATE, found);
        } else if (pack.pc0() == fmt::kPackVauxSourceControl && !haveControl) {
            const fmt::VauxSourceControl control = fmt::DecodeVauxSourceControl(pack);
            // Skipping leaves haveControl unset, so a later control pack in the same block can
            // still be taken.
            if (control.bcs > 1) continue;  // another broadcast system's pack
            haveControl = true;
            storeAndNote(format.aspect, control.disp != 0 ? ASPECT_16_9 : ASPECT_4_3, CAPN_ASPECT, found);
        }
    }
    return haveSource && haveControl;
}

bool ParseDvAauxBlock(const fmt::DifBlock& block, DvAnalysisState& state, FormatFindings& found) {
    if (block.section() != fmt::DifSection::Audio || block.aauxPack().pc0() != fmt::kPackAauxSource)
        return false;
    const fmt::AauxSource source = fmt::DecodeAauxSource(block.aauxPack());
    // The audio bitrate is the product of the decoded fields; for example, 16 bits × 48000 Hz × 2
    // channels gives 1,536,000.
    storeAndNote(state.audioBitrate, source.bits * source.sampleRate * source.channels, CAPN_AUDIO_BITRATE,
                 found);
    return true;
}

// A rate of 25 maps to 576/50i, and 29.97 or 30 to 480/60i. Any other rate maps to 480/24p only
// when pulldown is 1; otherwise there is no code.
std::optional<int32_t> DvFormatCodeForRate(int32_t frameRate, int32_t pulldown) {
    if (frameRate == FRAMERATE_25) return FORMAT_DV_576_50I;
    if (frameRate == FRAMERATE_29_97 || frameRate == FRAMERATE_30) return FORMAT_DV_480_60I;
    if (pulldown == 1) return FORMAT_DV_480_24P;
    return std::nullopt;
}

void NoteDvFormatCode(StreamFormatState& format, FormatFindings& found) {
    const std::optional<int32_t> code = DvFormatCodeForRate(format.frameRate, format.pulldown);
    if (code) storeAndNote(format.formatCode, *code, CAPN_FORMAT, found);
}

// packBits builds up across polls, so a VAUX block in one poll and an AAUX block in a later one
// still complete detection. Once complete is set, later calls return true at once without reading
// the ring.
bool DetectDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                    DvAnalysisState& state, FormatFindings& found, DifScratch scratch) {
    if (state.complete) return true;
    const DifBlockWalker blocks(ring, read, end, scratch);
    // The loop stops as soon as both bits are set, leaving the rest of the span unread.
    for (uint32_t i = 0; i < blocks.count() && state.packBits != kDvPacksComplete; ++i) {
        const fmt::DifBlock block = blocks.block(i);
        if (block.section() == fmt::DifSection::Vaux) {
            if (ParseDvVauxBlock(block, format, state, found)) state.packBits |= kDvPackVaux;
        } else if (block.section() == fmt::DifSection::Audio) {
            if (ParseDvAauxBlock(block, state, found)) state.packBits |= kDvPackAaux;
        }
    }
    if (state.packBits != kDvPacksComplete) return false;
    state.complete = 1;

    const std::optional<int32_t> code = DvFormatCodeForRate(format.frameRate, format.pulldown);
    if (!code) {
        // No format decision: the next poll looks again rather than report a format it lacks.
        format.detected = 0;
        // Clearing both complete and packBits makes the next poll read both pack kinds again
        // instead of returning early.
        state.complete = 0;
        state.packBits = 0;
        return false;
    }
    // The code is stored and noted directly rather than through storeAndNote, so CAPN_FORMAT is
    // added even when formatCode already held this value.
    format.formatCode = *code;
    found.add(CAPN_FORMAT, *code);
    return true;
}

void AnnounceDvFormat(const RingView& ring, uint32_t read, uint32_t end, StreamFormatState& format,
                      DvAnalysisState& state, FormatFindings& found, DifScratch scratch) {
    // Runs only while no format code is known. It looks for the first VAUX block that has both
    // packs, notes the code derived from its rate, and ignores audio blocks.
    if (format.formatCode != FORMAT_UNKNOWN) return;
    const DifBlockWalker blocks(ring, read, end, scratch);
    for (uint32_t i = 0; i < blocks.count(); ++i) {
        const fmt::DifBlock block = blocks.block(i);
        if (block.section() == fmt::DifSection::Vaux && ParseDvVauxBlock(block, format, state, found)) {
            NoteDvFormatCode(format, found);
            return;
        }
    }
}

}  // namespace capture
