// How long the colour conversion of one 1440x1080 4:2:0 picture (an HDV frame) to RGB32 takes,
// with the BT.709 and the BT.601 weights, against libswscale's own conversion of the same picture
// (BT.601 studio range to B, G, R, X) in the same run. Rounds alternate between the contenders so
// that a busy machine slows them alike; the median round is reported, and the ratio to libswscale.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "ColorSpaceConversion.h"
#include "TestPattern.h"

namespace {

// One HDV frame's picture size.
constexpr int kWidth = 1440;
constexpr int kHeight = 1080;

struct Contender {
    const char* name;
    std::function<void()> convert;
    std::vector<double> msPerFrame;  // one entry per round
};

// The copy is sorted; with 9 rounds index 4 is taken, and with an even count the upper middle one;
// rounds of at least 1 keep it non-empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Trailing characters such as "10x", zero, negatives and values above 100000 exit with status 2.
int parsePositive(const char* text, const char* option) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 100000) {
        std::fprintf(stderr, "%s: '%s' is not a count from 1 to 100000\n", option, text);
        std::exit(2);
    }
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 100, rounds = 9;
    // Options are read in pairs: unknown ones are skipped with their value, and a final option
    // with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = parsePositive(argv[i + 1], "--frames");
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = parsePositive(argv[i + 1], "--rounds");
    }

    UMC::VideoData in, out;
    if (in.Init(kWidth, kHeight, UMC::YUV420) != UMC::UMC_OK || in.Alloc() != UMC::UMC_OK ||
        out.Init(kWidth, kHeight, UMC::RGB32) != UMC::UMC_OK || out.Alloc() != UMC::UMC_OK) {
        std::fprintf(stderr, "no memory for the pictures\n");
        return 1;
    }
    uint8_t* planes[3] = {in.GetPlanePointer(0), in.GetPlanePointer(1), in.GetPlanePointer(2)};
    const int strides[3] = {int(in.GetPlanePitch(0)), int(in.GetPlanePitch(1)), int(in.GetPlanePitch(2))};
    // Every contender converts this one filled picture, so all read the same data.
    streamgen::TestPicture::fillPlanar(planes, strides, kWidth, kHeight, 1, 1);

    UMC::ColorSpaceConversion csc;
    // BGR0 writes B, G, R and a padding byte per pixel; the sizes match, so no scaling happens and
    // the bilinear flag has no effect.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGR0,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // The input is studio range (0) and the output full range (1), with brightness 0 and contrast
    // and saturation 1 << 16, i.e. 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    const uint8_t* swsSrc[4] = {planes[0], planes[1], planes[2], nullptr};
    const int swsSrcStride[4] = {strides[0], strides[1], strides[2], 0};
    // libswscale writes into the same `out` picture as ColorSpaceConversion, so all contenders
    // have the same destination.
    uint8_t* swsDst[4] = {out.GetPlanePointer(0), nullptr, nullptr, nullptr};
    const int swsDstStride[4] = {int(out.GetPlanePitch(0)), 0, 0, 0};

    // A failure is only recorded during the rounds and reported after all timing ends.
    bool failed = false;
    Contender contenders[] = {
        {"ColorSpaceConversion BT.709 (hint 1)",
         [&] { failed |= csc.GetFrame(&in, &out, UMC::kMatrixBT709) != UMC::UMC_OK; },
         {}},
        {"ColorSpaceConversion BT.601 (hint -1)",
         [&] { failed |= csc.GetFrame(&in, &out, UMC::kMatrixUnspecified) != UMC::UMC_OK; },
         {}},
        {"libswscale alone (BT.601)",
         [&] { sws_scale(sws, swsSrc, swsSrcStride, 0, kHeight, swsDst, swsDstStride); },
         {}},
    };
    for (Contender& c : contenders) c.convert();  // warm caches and lazily built tables
    // Each round runs every contender in turn, so load changes spread over all three.
    for (int r = 0; r < rounds; ++r)
        for (Contender& c : contenders) {
            const auto start = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) c.convert();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            // Each round adds one entry: its time divided by the frame count.
            c.msPerFrame.push_back(took.count() / frames);
        }
    sws_freeContext(sws);
    if (failed) {
        std::fprintf(stderr, "a conversion failed\n");
        return 1;
    }

    // Index 2 is libswscale, so its own row prints 1.00x.
    const double reference = median(contenders[2].msPerFrame);
    std::printf("%dx%d 4:2:0 -> RGB32, %d rounds of %d frames, median round\n", kWidth, kHeight, rounds,
                frames);
    std::printf("%-40s %12s %14s\n", "contender", "ms/frame", "vs libswscale");
    for (const Contender& c : contenders) {
        const double ms = median(c.msPerFrame);
        std::printf("%-40s %12.3f %13.2fx\n", c.name, ms, ms / reference);
    }
    return 0;
}
