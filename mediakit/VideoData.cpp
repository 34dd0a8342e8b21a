/*
 * Describes a picture's planes from its size and colour format, then maps them onto memory: a
 * caller's surface with one pitch, a caller's buffer with aligned pitches, or a buffer the base
 * class allocates. Init fills each plane's width, lines, sample size, bit depth and a tight pitch
 * from a table of layouts but sets no pointers; SetSurface, SetBuffer and Alloc then place the
 * planes back to back. Init must come first, since the mapping calls return
 * UMC_ERR_NOT_INITIALIZED while no plane is set.
 */
#include <algorithm>

#include "KitMemory.h"
#include "MediaData.h"

namespace UMC {
namespace {

// One plane of a layout: samples per line = ceil(width / widthDivisor) * unit, lines =
// ceil(height / heightDivisor). Packed formats are one plane whose unit is a group of bytes.
struct PlaneShape {
    int32_t widthDivisor;
    int32_t heightDivisor;
    int32_t unit;
};

struct Layout {
    ColorFormat format;
    bool planar;  // planar samples widen to 2 bytes above 8 bits; packed ones never do
    int32_t planes;
    PlaneShape shape[VideoData::kMaxPlanes];
};

// Shapes shared by the rows: full resolution, half in both directions, half width only, quarter
// width only.
constexpr PlaneShape kFull{1, 1, 1};
constexpr PlaneShape kHalf{2, 2, 1};
constexpr PlaneShape kHalfWidth{2, 1, 1};
constexpr PlaneShape kQuarterWidth{4, 1, 1};

// Each row gives the format, whether it is planar, its plane count and the shapes in plane order;
// NV12's second plane, for example, has half the lines and ceil(width/2) units of 2 samples per
// line, and YUY2 is ceil(width/2) groups of 4 bytes.
constexpr Layout kLayouts[] = {
    {YV12, true, 3, {kFull, kHalf, kHalf}},
    {NV12, true, 2, {kFull, {2, 2, 2}}},
    {YUY2, false, 1, {{2, 1, 4}}},
    {UYVY, false, 1, {{2, 1, 4}}},
    {YUV411, true, 3, {kFull, kQuarterWidth, kQuarterWidth}},
    {YUV420, true, 3, {kFull, kHalf, kHalf}},
    {YUV422, true, 3, {kFull, kHalfWidth, kHalfWidth}},
    {YUV444, true, 3, {kFull, kFull, kFull}},
    {YUV420M, true, 3, {kFull, kHalf, kHalf}},
    {Y411, false, 1, {{4, 1, 6}}},
    {Y41P, false, 1, {{8, 1, 12}}},
    {RGB32, false, 1, {{1, 1, 4}}},
    {RGB24, false, 1, {{1, 1, 3}}},
    {RGB565, false, 1, {{1, 1, 2}}},
    {RGB555, false, 1, {{1, 1, 2}}},
    {RGB444, false, 1, {{1, 1, 2}}},
    {GRAY, true, 1, {kFull}},
    {YUV420A, true, 4, {kFull, kHalf, kHalf, kFull}},
    {YUV422A, true, 4, {kFull, kHalfWidth, kHalfWidth, kFull}},
    {YUV444A, true, 4, {kFull, kFull, kFull, kFull}},
    {YVU9, true, 3, {kFull, {4, 4, 1}, {4, 4, 1}}},
    {GRAYA, true, 2, {kFull, kFull}},
};

// Formats not in the table give null, which Init reports as UMC_ERR_UNSUPPORTED.
const Layout* findLayout(ColorFormat format) {
    for (const Layout& l : kLayouts)
        if (l.format == format) return &l;
    return nullptr;
}

// Rounds up for positive operands: ceilDiv(5, 2) is 3, so an odd width still gets its last
// subsampled column.
int32_t ceilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

}  // namespace

VideoData::VideoData(const VideoData& other) : MediaData(other) { CopyPicture(other); }

VideoData& VideoData::operator=(const VideoData& other) {
    if (this != &other) {
        MediaData::operator=(other);
        CopyPicture(other);
    }
    return *this;
}

// The base copied the bytes of an owned picture into a buffer of its own: planes follow them.
void VideoData::CopyPicture(const VideoData& other) {
    m_iWidth = other.m_iWidth;
    m_iHeight = other.m_iHeight;
    m_ColorFormat = other.m_ColorFormat;
    m_iPlanes = other.m_iPlanes;
    m_planes = other.m_planes;
    m_iAspectX = other.m_iAspectX;
    m_iAspectY = other.m_iAspectY;
    m_bInterlaced = other.m_bInterlaced;
    // The plane pointers keep their offsets from the buffer start: a plane 1000 bytes into the
    // other's buffer ends up 1000 bytes into this one; pointers of a picture not owned are copied
    // as they are.
    if (m_bOwned && other.m_pBufferPointer != m_pBufferPointer)
        for (Plane& p : m_planes)
            if (p.pPlane) p.pPlane = m_pBufferPointer + (p.pPlane - other.m_pBufferPointer);
}

Status VideoData::Init(int32_t width, int32_t height, ColorFormat format, int32_t bitDepth) {
    const Layout* layout = findLayout(format);
    if (!layout) return UMC_ERR_UNSUPPORTED;
    // The format is checked first, so an unknown format reports unsupported even with bad sizes.
    if (width <= 0 || height <= 0 || bitDepth < 1 || bitDepth > 16) return UMC_ERR_INVALID_PARAMS;
    m_iWidth = width;
    m_iHeight = height;
    m_ColorFormat = format;
    m_iPlanes = layout->planes;
    m_planes = {};
    // Packed formats keep 1-byte samples and depth 8 whatever bitDepth is asked.
    int32_t sampleSize = (layout->planar && bitDepth > 8) ? 2 : 1;
    for (int32_t i = 0; i < m_iPlanes; ++i) {
        const PlaneShape& s = layout->shape[i];
        Plane& p = m_planes[static_cast<size_t>(i)];
        // YUV420 at 5x3 with depth 10 gives plane 0 as 5 samples by 3 lines and planes 1 and 2 as
        // 3 by 2, all with 2-byte samples, so pitches of 10, 6 and 6.
        p.nWidth = ceilDiv(width, s.widthDivisor) * s.unit;
        p.nHeight = ceilDiv(height, s.heightDivisor);
        p.nSampleSize = sampleSize;
        p.nBitDepth = layout->planar ? bitDepth : 8;
        p.nPitch = static_cast<size_t>(p.nWidth) * static_cast<size_t>(sampleSize);
    }
    return UMC_OK;
}

// Each plane's line bytes rounded up by AlignUp, times its lines; the 5x3 example with alignment
// 16 gives 16*3 + 16*2 + 16*2 = 112.
size_t VideoData::GetMappingSize(size_t alignment) const {
    size_t total = 0;
    for (int32_t i = 0; i < m_iPlanes; ++i) {
        const Plane& p = m_planes[static_cast<size_t>(i)];
        total += AlignUp(static_cast<size_t>(p.nWidth) * static_cast<size_t>(p.nSampleSize), alignment) *
                 static_cast<size_t>(p.nHeight);
    }
    return total;
}

size_t VideoData::LineBytes(int32_t plane) const {
    const Plane& p = m_planes[static_cast<size_t>(plane)];
    return static_cast<size_t>(p.nWidth) * static_cast<size_t>(p.nSampleSize);
}

// Sums pitch times lines into the total, points the base at ptr with that size, then lays the
// planes back to back from ptr.
Status VideoData::LayPlanes(uint8_t* ptr, const std::array<size_t, kMaxPlanes>& pitches) {
    size_t total = 0;
    for (int32_t i = 0; i < m_iPlanes; ++i) {
        const auto at = static_cast<size_t>(i);
        total += pitches[at] * static_cast<size_t>(m_planes[at].nHeight);
    }
    // The plane records are saved across SetBufferPointer and written back, so whatever it does to
    // them does not survive.
    auto planes = m_planes;
    SetBufferPointer(ptr, total);
    m_planes = planes;
    uint8_t* next = ptr;
    for (int32_t i = 0; i < m_iPlanes; ++i) {
        Plane& p = m_planes[static_cast<size_t>(i)];
        p.nPitch = pitches[static_cast<size_t>(i)];
        p.pPlane = next;
        next += p.nPitch * static_cast<size_t>(p.nHeight);
    }
    return SetDataSize(total);
}

Status VideoData::SetSurface(uint8_t* ptr, size_t pitch) {
    if (m_iPlanes == 0) return UMC_ERR_NOT_INITIALIZED;
    if (!ptr) return UMC_ERR_NULL_PTR;
    // The pitch is plane 0's and must hold at least one of its lines.
    if (pitch < LineBytes(0)) return UMC_ERR_INVALID_PARAMS;
    std::array<size_t, kMaxPlanes> pitches{};
    for (int32_t i = 0; i < m_iPlanes; ++i)
        pitches[static_cast<size_t>(i)] = pitch * LineBytes(i) / LineBytes(0);
    return LayPlanes(ptr, pitches);
}

Status VideoData::SetBuffer(uint8_t* ptr, size_t size, size_t alignment) {
    if (m_iPlanes == 0) return UMC_ERR_NOT_INITIALIZED;
    if (!ptr) return UMC_ERR_NULL_PTR;
    // An alignment of 0 is taken as 1, no padding.
    alignment = std::max<size_t>(alignment, 1);
    // The size check uses the same aligned pitches laid out below, so the planes fit in size
    // bytes.
    if (GetMappingSize(alignment) > size) return UMC_ERR_NOT_ENOUGH_BUFFER;
    std::array<size_t, kMaxPlanes> pitches{};
    for (int32_t i = 0; i < m_iPlanes; ++i)
        pitches[static_cast<size_t>(i)] = AlignUp(LineBytes(i), alignment);
    return LayPlanes(ptr, pitches);
}

Status VideoData::Alloc() {
    if (m_iPlanes == 0) return UMC_ERR_NOT_INITIALIZED;
    auto planes = m_planes;
    Status st = MediaData::Alloc(GetMappingSize(kKitAlignment));
    if (st != UMC_OK) return st;
    m_planes = planes;
    uint8_t* next = m_pBufferPointer;
    for (int32_t i = 0; i < m_iPlanes; ++i) {
        Plane& p = m_planes[static_cast<size_t>(i)];
        // Pitches use kKitAlignment, the rounding GetMappingSize was given, so the planes fit the
        // size asked of the base.
        p.nPitch = AlignUp(static_cast<size_t>(p.nWidth) * static_cast<size_t>(p.nSampleSize), kKitAlignment);
        p.pPlane = next;
        next += p.nPitch * static_cast<size_t>(p.nHeight);
    }
    return SetDataSize(m_nBufferSize);
}

Status VideoData::Close() {
    // Plane pointers are cleared before the base closes, so none is left pointing into the old
    // buffer.
    for (Plane& p : m_planes) p.pPlane = nullptr;
    return MediaData::Close();
}

Status VideoData::SetPlanePointer(uint8_t* ptr, int32_t i) {
    // Indices outside the planes Init set give UMC_ERR_FAILED; these setters change one plane
    // record and do not check it against the mapping.
    if (i < 0 || i >= m_iPlanes) return UMC_ERR_FAILED;
    m_planes[static_cast<size_t>(i)].pPlane = ptr;
    return UMC_OK;
}

Status VideoData::SetPlanePitch(size_t pitch, int32_t i) {
    if (i < 0 || i >= m_iPlanes) return UMC_ERR_FAILED;
    m_planes[static_cast<size_t>(i)].nPitch = pitch;
    return UMC_OK;
}

Status VideoData::SetPlaneBitDepth(int32_t depth, int32_t i) {
    if (i < 0 || i >= m_iPlanes || depth < 1 || depth > 16) return UMC_ERR_FAILED;
    m_planes[static_cast<size_t>(i)].nBitDepth = depth;
    // Above 8 bits a sample takes 2 bytes, which changes LineBytes and GetMappingSize for later
    // mapping calls.
    m_planes[static_cast<size_t>(i)].nSampleSize = depth > 8 ? 2 : 1;
    return UMC_OK;
}

}  // namespace UMC
