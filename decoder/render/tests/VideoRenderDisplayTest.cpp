// Where the picture lies in the preview window: letterboxing, edges on multiples of 16, clipping to
// the range and hiding outside it.
#include <gtest/gtest.h>

#include "NullVideoRender.h"

namespace UMC {

// Lets gtest print a failing RenderRect as {left,top,right,bottom} instead of raw bytes.
void PrintTo(const RenderRect& r, std::ostream* out) {
    *out << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

namespace {

// Initializes the render as RGB32 with the given picture size, display rectangle and clipping
// range.
Status InitNull(NULLVideoRender& render, int32_t width, int32_t height, RenderRect display,
                RenderRect range) {
    VideoRenderParams params;
    params.color_format = RGB32;
    params.width = width;
    params.height = height;
    params.disp = display;
    params.range = range;
    return render.Init(&params);
}

TEST(VideoRenderResizeDisplay, FitsSnapsClipsAndHides) {
    // expected is the destination rectangle after fitting, and shown tells whether the surface
    // stays visible.
    struct Case {
        const char* what;
        int32_t width, height;
        RenderRect display, range;
        RenderRect expected;
        bool shown;
    };
    const RenderRect window{0, 0, 640, 480};
    // Letterbox: 1920x1080 scaled by 640/1920 becomes 640x360, with top (480-360)/2 = 60.
    // Pillarbox: 480x480 keeps its size, with left (640-480)/2 = 80. Snapping: a 100-wide picture
    // centred in 116 spans 8 to 108, rounded to 16 and 112; centred in 114 it spans 7 to 107, so 7
    // goes down to 0 and 107 up to 112.
    const Case cases[] = {
        {"wide video letterboxed", 1920, 1080, window, window, {0, 60, 640, 420}, true},
        {"tall video pillarboxed", 480, 480, window, window, {80, 0, 560, 480}, true},
        {"edge at 8 moves up", 100, 100, {0, 0, 116, 100}, {0, 0, 116, 100}, {16, 0, 112, 100}, true},
        {"edge at 7 moves down", 100, 100, {0, 0, 114, 100}, {0, 0, 114, 100}, {0, 0, 112, 100}, true},
        {"clipped to the range", 640, 480, {-100, -50, 740, 580}, window, {0, 0, 640, 480}, true},
        {"left of the range", 160, 120, {0, 0, 160, 120}, {200, 0, 840, 480}, {0, 0, 160, 120}, false},
        {"right of the range", 320, 240, {640, 0, 960, 240}, window, {640, 0, 960, 240}, false},
        {"above the range", 320, 240, {0, -300, 320, -60}, window, {0, -300, 320, -60}, false},
        {"below the range", 320, 240, {0, 480, 320, 720}, window, {0, 480, 320, 720}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NULLVideoRender render;
        ASSERT_EQ(InitNull(render, c.width, c.height, c.display, c.range), UMC_OK);
        EXPECT_EQ(render.GetDestinationRect(), c.expected);
        // A picture wholly outside the range keeps its unclipped rectangle and is hidden; one that
        // only shares an edge with the range, as at x = 640 or y = 480, counts as outside.
        EXPECT_EQ(render.IsSurfaceShown(), c.shown);
    }
}

TEST(VideoRenderResizeDisplay, HiddenStaysHiddenUntilShown) {
    NULLVideoRender render;
    const RenderRect window{0, 0, 640, 480};
    ASSERT_EQ(InitNull(render, 320, 240, window, window), UMC_OK);
    // Moving the display wholly right of the window hides the surface, and moving it back in does
    // not show it again; only ShowSurface does.
    ASSERT_EQ(render.ResizeDisplay({640, 0, 960, 240}, window), UMC_OK);
    EXPECT_FALSE(render.IsSurfaceShown());
    ASSERT_EQ(render.ResizeDisplay(window, window), UMC_OK);
    EXPECT_FALSE(render.IsSurfaceShown());
    render.ShowSurface();
    EXPECT_TRUE(render.IsSurfaceShown());
}

// A picture that came without a size: an empty picture in the middle, no division by zero.
TEST(VideoRenderResizeDisplay, VideoWithoutASizeGivesAnEmptyPicture) {
    NULLVideoRender render;
    const RenderRect window{0, 0, 640, 480};
    ASSERT_EQ(InitNull(render, 320, 240, window, window), UMC_OK);
    VideoData picture;
    ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
    VideoData sizeless;
    // Giving back an unsized VideoData for the lent buffer leaves the render a picture of no size,
    // so the fit collapses to the window's centre, 640/2 and 480/2.
    ASSERT_EQ(render.UnLockInputBuffer(&sizeless), UMC_OK);
    ASSERT_EQ(render.ResizeDisplay(window, window), UMC_OK);
    EXPECT_EQ(render.GetDestinationRect(), (RenderRect{320, 240, 320, 240}));
}

}  // namespace
}  // namespace UMC
