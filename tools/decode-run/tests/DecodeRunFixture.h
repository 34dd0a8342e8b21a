// Streams and files the decode-run tests play: generated DV with the PCM it carries, and the
// comparison of played sound with its source.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DvStreamGenerator.h"
#include "TempFolder.h"

namespace decoderun::test {

using integration::TempFolder;

// How long a push through decode-run may take before the test gives it up.
constexpr auto kPushRunBound = std::chrono::seconds(90);

// The sanitizers slow decoding so much that the player drops late pictures and the sound output
// runs dry, as they must: under them the integration tests look for races and memory faults, and
// only the plain build checks the number of pictures shown, which picture a FrameIndex (a count of
// shown pictures) names, and every sample played.
// gcc names its sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowedBySanitizer = true;
#elif defined(__has_feature)
constexpr bool kSlowedBySanitizer = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSlowedBySanitizer = false;
#endif

// What the library logs for each picture its player skipped as late (at the info level, which the
// runs ask for with PLAT_LOG_LEVEL): on a loaded machine the player keeps time by skipping pictures
// it cannot show in time, and a count of the pictures handed out is checked against the source's
// less those.
constexpr const char* kLogLevelForSkips = "PLAT_LOG_LEVEL=info";

inline size_t picturesSkippedAsLate(const std::string& errors) {
    const std::string said = "skipped: the player is late";
    size_t n = 0;
    for (size_t at = errors.find(said); at != std::string::npos; at = errors.find(said, at + 1)) ++n;
    return n;
}

// The longest a stretch of played sound may lack data and still say nothing of the product: the
// time the one thread of the playing process kept longest from a processor waited for it over the
// whole run (so a bound, not the gap's cause), in sample pairs at 48 kHz. Not the sum over all its
// threads: a dozen threads waiting at once would stretch a bound of milliseconds to seconds.
inline size_t pairsWaitedForProcessor(std::chrono::nanoseconds waited) {
    return static_cast<size_t>(waited.count() * 48 / 1'000'000);
}

struct DvSource {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> pcm;  // interleaved stereo, as the frames carry it
    size_t frameBytes = 0;
    double frameSeconds = 0;
};

inline DvSource makeDv(streamgen::DvSystem system, int64_t frames) {
    streamgen::DvStreamOptions options;
    options.system = system;
    options.frames = frames;
    streamgen::DvStreamGenerator generator(options);
    DvSource source;
    source.frameBytes = generator.frameSize();
    source.frameSeconds = system == streamgen::DvSystem::System625_50 ? 0.04 : 1001.0 / 30000;
    source.bytes.resize(source.frameBytes * frames);
    for (int64_t i = 0; i < frames; ++i) {
        generator.nextFrame(std::span(source.bytes).subspan(i * source.frameBytes, source.frameBytes));
        const auto& pcm = generator.lastFramePcm();
        source.pcm.insert(source.pcm.end(), pcm.begin(), pcm.end());
    }
    return source;
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Interleaved stereo without the all-zero sample pairs at its start and end.
inline std::vector<int16_t> withoutOuterSilence(std::vector<int16_t> pcm) {
    auto pairSilent = [&](size_t pair) { return pcm[pair * 2] == 0 && pcm[pair * 2 + 1] == 0; };
    size_t first = 0, end = pcm.size() / 2;
    while (first < end && pairSilent(first)) ++first;
    while (end > first && pairSilent(end - 1)) --end;
    return {pcm.begin() + static_cast<ptrdiff_t>(first * 2), pcm.begin() + static_cast<ptrdiff_t>(end * 2)};
}

// Interleaved stereo without any all-zero sample pair: what an output that ran dry played in
// between (a loaded machine) goes, the sound itself stays. With `quietBelow`, pairs whose samples
// are all smaller than that go too (a coder's faint ringing after a tone ends); a tone's sign
// changes stay.
inline std::vector<int16_t> withoutSilence(const std::vector<int16_t>& pcm, int quietBelow = 1) {
    std::vector<int16_t> sound;
    sound.reserve(pcm.size());
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        if (std::abs(pcm[i]) < quietBelow && std::abs(pcm[i + 1]) < quietBelow) continue;
        sound.push_back(pcm[i]);
        sound.push_back(pcm[i + 1]);
    }
    return sound;
}

// What was played, judged against its source (both interleaved stereo) where an output that ran dry
// played silence until the data came again (a loaded machine): the source's sample pairs must come
// each once and in order, with nothing but all-zero pairs before, between and after them. A pair
// played twice, lost or out of order ends the match there.
struct HeardSound {
    size_t sourcePairs = 0;
    size_t heardPairs = 0;  // of the source, from its start, in order
    size_t silencePut = 0;  // all-zero pairs put in between them
    size_t strayAfter = 0;  // pairs after the last one heard that are neither the source nor silence
    size_t mismatchAt = 0;  // where in the played sound the match ended (its pair index)
    bool whole() const { return heardPairs == sourcePairs && strayAfter == 0; }
};

inline HeardSound heardSound(const std::vector<int16_t>& played, const std::vector<int16_t>& source) {
    HeardSound h;
    h.sourcePairs = source.size() / 2;
    const size_t playedPairs = played.size() / 2;
    auto same = [&](size_t p, size_t s) {
        return played[2 * p] == source[2 * s] && played[2 * p + 1] == source[2 * s + 1];
    };
    auto silent = [&](size_t p) { return played[2 * p] == 0 && played[2 * p + 1] == 0; };
    // Greedy: a source pair is taken as soon as it comes, and only silence may be passed over; taking
    // a silent source pair early never loses a match that taking it later would find.
    size_t p = 0;
    for (; p < playedPairs && h.heardPairs < h.sourcePairs; ++p) {
        if (same(p, h.heardPairs)) {
            ++h.heardPairs;
        } else if (silent(p)) {
            if (h.heardPairs > 0) ++h.silencePut;
        } else {
            break;
        }
    }
    h.mismatchAt = p;
    for (; p < playedPairs; ++p) h.strayAfter += !silent(p);
    return h;
}

inline std::ostream& operator<<(std::ostream& out, const HeardSound& h) {
    return out << h.heardPairs << " of " << h.sourcePairs << " sample pairs of the source heard in order ("
               << h.silencePut << " of silence put in), the match ending at played pair " << h.mismatchAt
               << ", " << h.strayAfter << " pairs of other sound after it";
}

// 16-bit samples of a raw little-endian file.
inline std::vector<int16_t> readPcm(const std::string& path) {
    const std::vector<uint8_t> raw = readBytes(path);
    std::vector<int16_t> pcm(raw.size() / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

// Peak signal-to-noise ratio of two 8-bit pictures of n bytes; 99 when they are equal.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double squares = 0;
    for (size_t i = 0; i < n; ++i) squares += double(a[i] - b[i]) * double(a[i] - b[i]);
    return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / squares);
}

// The largest |sample| of channel 0 (left) or 1 (right).
inline int peakOf(const std::vector<int16_t>& pcm, int channel) {
    int peak = 0;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(int{pcm[i]}));
    return peak;
}

}  // namespace decoderun::test
