// Synthetic DV frames (IEC 61834-2/-4 DIF layout, packs of IEC 61834-4).
#include "DvStreamGenerator.h"

#include <algorithm>
#include <array>

#include "DvVideoEncoder.h"
#include "StreamFile.h"

namespace streamgen {

namespace {

// DIF block IDs: byte 0 is the section type (top three bits) with the reserved bits set.
constexpr uint8_t kIdHeader = 0x1F;
constexpr uint8_t kIdSubcode = 0x3F;
constexpr uint8_t kIdVaux = 0x56;
constexpr uint8_t kIdAudio = 0x76;

// Pack headers besides the time packs.
using fmt::kPackAauxSource;
using fmt::kPackAauxSourceControl;
using fmt::kPackVauxSource;
using fmt::kPackVauxSourceControl;

// Every pack is five bytes (PC0 header, then PC1..PC4), so pack slot n of a block starts n × 5
// bytes after its first pack.
constexpr size_t kPackSize = std::tuple_size_v<DvPack>;
constexpr size_t kSubcodeSyncBlocks = fmt::DifBlock::kSubcodePacks;  // one pack each
constexpr size_t kSubcodeFirstSyncBlock = 3;                         // ID0, ID1, reserved, then the pack
// Three bytes of sync-block ID followed by one five-byte pack; writeControlBlocks puts the pack at
// sync + 3.
constexpr size_t kSubcodeSyncBlockSize = 8;
constexpr size_t kVauxPacks = fmt::DifBlock::kVauxPacks;
// The packs of a VAUX block start right after the three-byte block ID that putId writes.
constexpr size_t kVauxFirstPack = 3;
// The AAUX pack also follows the three-byte ID. The audio data written by DvAudioShuffle::write
// starts after it, at DvLayout::kAudioDataOffset.
constexpr size_t kAauxPack = 3;

// The main VAUX packs (source, source control, REC DATE, REC TIME) sit in VAUX block 2 from pack
// 9 in even-numbered DIF sequences and in VAUX block 0 from pack 0 in odd ones; the AAUX source
// and source-control packs in audio blocks 3 and 4 (even) or 0 and 1 (odd).
struct MainPackPlace {
    size_t vauxBlock;
    size_t vauxPack;
    size_t aauxBlock;
};
// Indexed by sequence parity: entry 0 for even sequences, entry 1 for odd ones. The AAUX
// source-control pack always goes in the audio block after aauxBlock.
constexpr std::array<MainPackPlace, 2> kMainPacks{{{2, 9, 3}, {0, 0, 0}}};

struct AudioRateCode {
    int rate;
    uint8_t smp;    // AAUX source PC4 bits 5..3
    bool unlocked;  // 44.1 kHz is always recorded in unlocked mode
};
// smp is shifted into bits 5..3 of AAUX source PC4, and unlocked sets the top bit of PC1.
constexpr std::array<AudioRateCode, 3> kAudioRates{{{48000, 0, false}, {44100, 1, true}, {32000, 2, false}}};

// Returns nullptr for any rate not in the table. DvOptionsProblem rejects such rates, so later
// lookups in a valid generator always find an entry.
const AudioRateCode* findAudioRate(int rate) {
    for (const auto& r : kAudioRates)
        if (r.rate == rate) return &r;
    return nullptr;
}

// Serves both as the time-code frame rate and as the number of frames counted as one second of
// recording time.
int framesPerSecond(DvSystem s) { return static_cast<int>(fmt::DvProfileFor(s).timecodeFramesPerSecond()); }

void putPack(uint8_t* at, const DvPack& pack) { std::copy(pack.begin(), pack.end(), at); }

// The sequence number goes in the upper nibble of byte 1. Byte 2 takes the caller's block number,
// which for audio is the audio-block index k rather than the DIF block position.
void putId(uint8_t* block, uint8_t sectionId, int sequence, size_t blockNumber) {
    block[0] = sectionId;
    block[1] = static_cast<uint8_t>(sequence << 4 | 0x07);  // FSC 0, reserved bits 1
    block[2] = static_cast<uint8_t>(blockNumber);
}

}  // namespace

// Checks run in order and the first failure's message is returned; the strings are literals, so
// the pointer stays valid. Speed values, jump frame numbers and takeGapSeconds are not checked.
const char* DvOptionsProblem(const DvStreamOptions& o) {
    if (!findAudioRate(o.audioRate)) return "audio rate must be 48000, 44100 or 32000";
    if (o.audioBits != 16 && !(o.audioBits == 12 && o.audioRate == 32000))
        return "audio must be 16-bit, or 12-bit at 32000 Hz";
    const int fps = framesPerSecond(o.system);
    if (!IsValidTimecode(o.timecode, fps))
        return "time code out of range (frames 0 to 29 in 525/60, 0 to 24 in 625/50)";
    if (!IsValidDateTime(o.recDateTime)) return "recording date/time out of range (years 2000..2099)";
    for (const DvJump& j : o.jumps) {
        if (j.timecode && !IsValidTimecode(*j.timecode, fps))
            return "jump time code out of range (frames 0 to 29 in 525/60, 0 to 24 in 625/50)";
        if (j.recDateTime && !IsValidDateTime(*j.recDateTime)) return "jump recording date/time out of range";
    }
    if (o.takeFrames < 0) return "take length must not be negative";
    return nullptr;
}

// On bad options it returns before encoding the picture. m_Video stays empty, so valid() is false
// and nextFrame and generate do nothing.
DvStreamGenerator::DvStreamGenerator(DvStreamOptions options, std::string* error)
    : m_Options(std::move(options)), m_Tone(m_Options.audioRate) {
    if (const char* why = DvOptionsProblem(m_Options)) {
        if (error) *error = why;
        return;
    }
    const DvSystem s = m_Options.system;
    // The time-code base is anchored at frame 0, since m_TimecodeFrame starts at 0; the same holds
    // for m_RecBase and m_RecFrame.
    m_TimecodeBase = TimecodeToCount(m_Options.timecode, framesPerSecond(s));
    m_RecBase = CivilSeconds(m_Options.recDateTime);
    m_Speed = m_Options.speed.value_or(normalSpeed(s));
    // If the encoder fails, it returns an empty vector with *error set, which also leaves valid()
    // false.
    m_Video = DvVideoEncoder::encodeTestPicture(s, error);
}

DvTimecode DvStreamGenerator::nextTimecode() const {
    // Frames since the last time-code anchor are added to its count, and TimecodeFromCount wraps
    // at 24 hours. For example, at 25 fps, a base of 00:00:59:24 (count 1499) one frame later
    // gives 1500, which is 00:01:00:00.
    return TimecodeFromCount(m_TimecodeBase + m_Frame - m_TimecodeFrame, framesPerSecond(m_Options.system));
}

DvDateTime DvStreamGenerator::nextRecDateTime() const {
    // Integer division advances the recording time one second every fps frames after the anchor.
    // In 625/50, frames 0..24 show the base and frame 25 shows base + 1.
    return CivilDateTime(m_RecBase + (m_Frame - m_RecFrame) / framesPerSecond(m_Options.system));
}

// Runs before each frame is written, so a jump at frame N already shows in frame N. Takes are
// handled first, so a jump with a recording time at the same frame overrides the take's gap; among
// several jumps at one frame, the later entries win.
void DvStreamGenerator::applyJumpsAndTakes() {
    const int fps = framesPerSecond(m_Options.system);
    // m_Frame > 0 keeps frame 0 from starting a take.
    if (m_Options.takeFrames > 0 && m_Frame > 0 && m_Frame % m_Options.takeFrames == 0) {
        // The new take starts takeGapSeconds after the time the last frame showed.
        const int64_t last = m_RecBase + (m_Frame - 1 - m_RecFrame) / fps;
        m_RecBase = last + m_Options.takeGapSeconds;
        m_RecFrame = m_Frame;
    }
    for (const DvJump& j : m_Options.jumps) {
        if (j.frame != m_Frame) continue;
        if (j.timecode) {
            m_TimecodeBase = TimecodeToCount(*j.timecode, fps);
            m_TimecodeFrame = m_Frame;
        }
        if (j.recDateTime) {
            m_RecBase = CivilSeconds(*j.recDateTime);
            m_RecFrame = m_Frame;
        }
        if (j.speed) m_Speed = *j.speed;
    }
}

// Fills the first six DIF blocks of every sequence (header, two subcode, three VAUX) and the ID
// and AAUX pack of each audio block. The video blocks come from the m_Video copy and the audio
// data from writeAudio, which nextFrame calls afterwards.
void DvStreamGenerator::writeControlBlocks(std::span<uint8_t> frame) const {
    const DvSystem s = m_Options.system;
    const uint8_t dsf = s == DvSystem::System625_50 ? 1 : 0;
    const int sequences = DvLayout::sequences(s);
    const AudioRateCode& rate = *findAudioRate(m_Options.audioRate);
    const bool twelveBit = m_Options.audioBits == 12;
    const int samples = DvAudioShuffle::samplesInFrame(s, m_Options.audioRate, m_Frame);
    // The samples beyond the rate's minimum go into the low bits of AAUX source PC1.
    const int afSize = samples - DvAudioShuffle::minSamples(s, m_Options.audioRate);

    const DvTimePackValues time{nextTimecode(), m_Options.timecodeMode, nextRecDateTime(),
                                m_Options.recDateTimeMode};
    // Subcode packs: time code, REC DATE and REC TIME repeated over the six sync blocks, leaving
    // out the kinds that are absent; no information where none is left.
    const std::vector<DvPack> subcode = BuildDvTimePacks(time);
    // The VAUX main packs carry REC DATE and REC TIME after the source packs.
    DvTimePackValues dateOnly = time;
    dateOnly.timecodeMode = DvPackMode::Absent;
    // With the time code dropped, this holds REC DATE and REC TIME, or nothing when
    // recDateTimeMode is Absent.
    const std::vector<DvPack> vauxDate = BuildDvTimePacks(dateOnly);
    const DvPack vauxSource{kPackVauxSource, 0xFF, 0xFF, static_cast<uint8_t>(0xC0 | dsf << 5),
                            0xFF};  // STYPE 0
    const DvPack vauxControl{kPackVauxSourceControl, 0x3F,
                             static_cast<uint8_t>(0xC8 | (m_Options.wide ? 2 : 0)), 0xFC,
                             0xFF};  // DISP 0 (4:3) or 2 (16:9); BCS 0
    const DvPack aauxControl{kPackAauxSourceControl, 0x3F, 0xCF, m_Speed, 0xFF};

    for (int seq = 0; seq < sequences; ++seq) {
        uint8_t* base = frame.data() + static_cast<size_t>(seq) * DvLayout::kSequenceSize;
        const bool firstHalf = seq < sequences / 2;
        // Presetting the six control blocks to 0xFF makes every unwritten pack slot and reserved
        // byte read as all ones.
        std::fill_n(base, 6 * DvLayout::kBlockSize, uint8_t{0xFF});

        // Header block: DSF, then APT and the application IDs of IEC 61834 (0), data valid.
        putId(base, kIdHeader, seq, 0);
        base[3] = static_cast<uint8_t>(dsf << 7 | 0x3F);
        base[4] = 0xF8;
        base[5] = base[6] = base[7] = 0x78;

        for (size_t j = 0; j < 2; ++j) {
            uint8_t* block = base + (1 + j) * DvLayout::kBlockSize;
            putId(block, kIdSubcode, seq, j);
            for (size_t k = 0; k < kSubcodeSyncBlocks; ++k) {
                uint8_t* sync = block + kSubcodeFirstSyncBlock + k * kSubcodeSyncBlockSize;
                sync[0] = static_cast<uint8_t>((firstHalf ? 0x80 : 0x00) | 0x0F);  // FR, AP3 0
                // The low nibble numbers the twelve sync blocks of a sequence, j × 6 + k, from 0
                // to 11.
                sync[1] = static_cast<uint8_t>(0xF0 | (j * kSubcodeSyncBlocks + k));
                sync[2] = 0xFF;
                // The packs repeat through the six sync blocks of each subcode block. With three
                // packs, k = 0..5 gives time code, date, time, time code, date, time.
                putPack(sync + 3, subcode.empty() ? kDvNoInfoPack : subcode[k % subcode.size()]);
            }
        }

        const MainPackPlace& place = kMainPacks[static_cast<size_t>(seq) % 2];
        for (size_t j = 0; j < 3; ++j) {
            uint8_t* block = base + (3 + j) * DvLayout::kBlockSize;
            putId(block, kIdVaux, seq, j);
            // Only one VAUX block per sequence gets the main packs; the other two keep just their
            // ID and 0xFF.
            if (j != place.vauxBlock) continue;
            // In even sequences, pack slot 9 starts at byte 3 + 9 × 5 = 48 of VAUX block 2, and
            // the source, control, date and time packs fill slots 9 to 12.
            uint8_t* pack = block + kVauxFirstPack + place.vauxPack * kPackSize;
            putPack(pack, vauxSource);
            putPack(pack + kPackSize, vauxControl);
            for (size_t d = 0; d < vauxDate.size(); ++d) putPack(pack + (2 + d) * kPackSize, vauxDate[d]);
        }
        static_assert(kVauxFirstPack + kVauxPacks * kPackSize <= DvLayout::kBlockSize);

        // 16-bit: one channel per audio block (left, then right). 12-bit: two channels per
        // block, channels 1 and 2 in the first half, 3 and 4 in the second.
        const DvPack aauxSource{kPackAauxSource,
                                static_cast<uint8_t>((rate.unlocked ? 0x80 : 0x00) | 0x40 | afSize),
                                static_cast<uint8_t>((twelveBit ? 1 : 0) << 5 | 0x10 | (firstHalf ? 0 : 1)),
                                static_cast<uint8_t>(0xC0 | dsf << 5),  // STYPE 0: two audio blocks
                                static_cast<uint8_t>(0xC0 | rate.smp << 3 | (twelveBit ? 1 : 0))};
        for (size_t k = 0; k < DvLayout::kAudioBlocksPerSequence; ++k) {
            uint8_t* block = base + DvLayout::audioBlock(k) * DvLayout::kBlockSize;
            putId(block, kIdAudio, seq, k);
            // In even sequences, blocks 3 and 4 get the source and control packs; in odd ones,
            // blocks 0 and 1 do. The other seven blocks carry the no-information pack.
            const DvPack& pack = k == place.aauxBlock       ? aauxSource
                                 : k == place.aauxBlock + 1 ? aauxControl
                                                            : kDvNoInfoPack;
            putPack(block + kAauxPack, pack);
        }
    }
}

// The frame's sample count comes from samplesInFrame for this frame number, so it can differ
// between frames.
void DvStreamGenerator::writeAudio(std::span<uint8_t> frame) {
    const int samples = DvAudioShuffle::samplesInFrame(m_Options.system, m_Options.audioRate, m_Frame);
    m_FramePcm.assign(2 * static_cast<size_t>(samples), 0);
    // Fewer than two values means no usable pair, so the tone is used instead. An odd trailing
    // value is never read.
    if (m_Options.pcm.size() >= 2) {
        const int64_t pairs = static_cast<int64_t>(m_Options.pcm.size() / 2);
        for (int n = 0; n < samples; ++n, ++m_PcmPosition) {
            // m_PcmPosition carries over between frames, so the PCM loops seamlessly. With 3 pairs
            // and position 4, pair 1 (index 2) is used.
            const size_t at = 2 * static_cast<size_t>(m_PcmPosition % pairs);
            m_FramePcm[2 * static_cast<size_t>(n)] = m_Options.pcm[at];
            m_FramePcm[2 * static_cast<size_t>(n) + 1] = m_Options.pcm[at + 1];
        }
    } else {
        m_Tone.fillStereo(m_FramePcm.data(), static_cast<size_t>(samples));
    }
    // m_FramePcm keeps the 16-bit input, which lastFramePcm returns, even when write stores 12-bit
    // codes.
    DvAudioShuffle::write(frame, m_Options.system, m_Options.audioBits, m_FramePcm, samples);
}

void DvStreamGenerator::nextFrame(std::span<uint8_t> out) {
    // An invalid generator or a buffer that is too small leaves out untouched and m_Frame
    // unchanged.
    if (!valid() || out.size() < frameSize()) return;
    applyJumpsAndTakes();
    // The video copy must come first: it covers the whole frame, and the control blocks and audio
    // then overwrite their parts of it.
    std::copy(m_Video.begin(), m_Video.end(), out.begin());
    writeControlBlocks(out);
    writeAudio(out);
    // Incremented last, so the time values and sample counts above all use this frame's number.
    ++m_Frame;
}

std::vector<uint8_t> DvStreamGenerator::generate() {
    // Counts from the current m_Frame, so frames already taken with nextFrame are not repeated.
    // The count is zero once options.frames is reached.
    const int64_t remaining = std::max<int64_t>(0, m_Options.frames - m_Frame);
    std::vector<uint8_t> bytes(valid() ? static_cast<size_t>(remaining) * frameSize() : 0);
    for (size_t at = 0; at < bytes.size(); at += frameSize())
        nextFrame(std::span(bytes).subspan(at, frameSize()));
    return bytes;
}

bool WriteDvFile(const DvStreamOptions& options, const std::string& path, std::string* error) {
    DvStreamGenerator generator(options, error);
    if (!generator.valid()) return false;
    StreamFile file;
    if (!file.create(path, error)) return false;
    // A single buffer is reused for every frame, so the file is written without holding the whole
    // stream.
    std::vector<uint8_t> frame(generator.frameSize());
    for (int64_t i = 0; i < options.frames; ++i) {
        generator.nextFrame(frame);
        if (!file.write(frame, error)) return false;
    }
    return file.close(error);
}

}  // namespace streamgen
