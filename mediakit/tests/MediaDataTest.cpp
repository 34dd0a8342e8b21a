/*
 * Checks the media record types: a record's data window stays inside its buffer, copying an owned
 * record copies its bytes, and a borrowed buffer lives as long as any record holds its keep
 * handle. Video records get their plane count and plane sizes from the color format, and allocated
 * planes are aligned and laid out back to back.
 */
#include <gtest/gtest.h>

#include "MediaData.h"

using namespace UMC;

TEST(MediaData, DataStaysInsideTheBuffer) {
    MediaData d;
    ASSERT_EQ(d.Alloc(100), UMC_OK);
    EXPECT_EQ(d.SetDataSize(100), UMC_OK);
    EXPECT_EQ(d.MoveDataPointer(10), UMC_OK);
    EXPECT_EQ(d.GetDataSize(), 90u);
    // After moving the pointer by 10, only 90 of the 100 bytes remain, so 91 is out of range for
    // both calls.
    EXPECT_EQ(d.SetDataSize(91), UMC_ERR_FAILED);
    EXPECT_EQ(d.MoveDataPointer(91), UMC_ERR_FAILED);
    EXPECT_EQ(d.GetTime(), kTimeUnknown);
}

TEST(MediaData, CopyOfAnOwnedRecordOwnsItsBytes) {
    MediaData a(16);
    a.SetDataSize(4);
    a.GetDataPointer()[0] = 7;
    a.SetTime(1.5, 2.0);
    MediaData b(a);
    EXPECT_NE(b.GetDataPointer(), a.GetDataPointer());
    EXPECT_EQ(b.GetDataPointer()[0], 7);
    EXPECT_EQ(b.GetDataSize(), 4u);
    EXPECT_EQ(b.GetTime(), 1.5);
}

TEST(MediaData, BorrowedMemoryStaysAliveThroughTheKeepHandle) {
    auto backing = std::make_shared<std::vector<uint8_t>>(64, 3);
    std::weak_ptr<std::vector<uint8_t>> watch = backing;
    {
        MediaData d;
        d.SetBufferPointer(backing->data(), backing->size(), backing);
        // Drops the test's own reference, so only the keep handle passed in holds the vector.
        backing.reset();
        EXPECT_FALSE(watch.expired());
        MediaData copy(d);
        // The copy shares the keep handle, so closing the original still leaves the vector alive.
        d.Close();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(copy.GetBufferPointer()[5], 3);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(VideoData, PlaneShapesFollowTheFormat) {
    struct Case {
        ColorFormat format;
        int32_t planes;
        int32_t width1, height1;  // second plane (or only plane) size in samples
    };
    // For a 7x5 picture, YUV420 chroma is 4x3: each half is rounded up. NV12's interleaved chroma
    // plane is twice that width, 8.
    const Case cases[] = {
        {YUV420, 3, 4, 3}, {YUV422, 3, 4, 5}, {YUV411, 3, 2, 5}, {NV12, 2, 8, 3},
        {YUY2, 1, 0, 0},   {RGB32, 1, 0, 0},  {Y41P, 1, 0, 0},
    };
    for (const Case& c : cases) {
        VideoData v;
        ASSERT_EQ(v.Init(7, 5, c.format), UMC_OK) << c.format;
        EXPECT_EQ(v.GetNumPlanes(), c.planes) << c.format;
        if (c.planes > 1) {
            EXPECT_EQ(v.GetPlane(1).nWidth, c.width1) << c.format;
            EXPECT_EQ(v.GetPlane(1).nHeight, c.height1) << c.format;
        }
    }
    VideoData v;
    EXPECT_EQ(v.Init(7, 5, YUY2), UMC_OK);
    EXPECT_EQ(v.GetPlane(0).nWidth, 16);  // 4 pixel pairs x 4 bytes
    EXPECT_EQ(v.Init(8, 1, Y41P), UMC_OK);
    EXPECT_EQ(v.GetPlane(0).nWidth, 12);
    EXPECT_EQ(v.Init(0, 5, YUV420), UMC_ERR_INVALID_PARAMS);
    EXPECT_EQ(v.Init(4, 4, D3D_SURFACE), UMC_ERR_UNSUPPORTED);
}

TEST(VideoData, AllocatedPlanesAreAlignedAndDisjoint) {
    VideoData v;
    ASSERT_EQ(v.Init(1440, 1080, YUV420, 10), UMC_OK);
    ASSERT_EQ(v.Alloc(), UMC_OK);
    // A bit depth of 10 gives 2-byte samples.
    EXPECT_EQ(v.GetPlane(0).nSampleSize, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(v.GetPlanePointer(i)) % 32, 0u);
    // Plane 1 starts right after plane 0's 1080 rows of pitch bytes.
    EXPECT_EQ(v.GetPlanePointer(1), v.GetPlanePointer(0) + v.GetPlanePitch(0) * 1080);
    VideoData copy(v);
    // A copy keeps each plane at the same offset from its own buffer.
    EXPECT_EQ(copy.GetPlanePointer(1) - copy.GetBufferPointer(), v.GetPlanePointer(1) - v.GetBufferPointer());
    EXPECT_TRUE(copy.IsKindOf(MediaData::StaticClassKey()));
    EXPECT_TRUE(copy.IsKindOf("VideoData"));
    EXPECT_FALSE(copy.IsKindOf(AudioData::StaticClassKey()));
    EXPECT_EQ(KitCast<AudioData>(static_cast<MediaData*>(&copy)), nullptr);
}
