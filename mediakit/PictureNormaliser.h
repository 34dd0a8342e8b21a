// Hands decoded frames on as pictures the colour conversion converts: a frame whose layout it
// takes passes by reference (the picture's planes point into the frame, which the picture keeps
// alive); any other layout is converted once into a frame of a layout it takes, from a pool whose
// frames come back once the pictures made of them are released.
#pragma once

#include "AvHandles.h"
#include "GrowingBufferPool.h"
#include "MediaData.h"

namespace UMC {

class PictureNormaliser {
public:
    enum class Output {
        Planar,      // 4:2:0, 4:2:2 and 4:4:4 planar pass as they are; anything else becomes 4:2:0
        PackedYuy2,  // every picture becomes YUY2 (the DV decoders' output)
    };

    explicit PictureNormaliser(Output output) : m_output(output) {}

    // Takes the decoded frame's reference (the frame is left empty) and describes the picture to
    // hand on in `picture`: size, colour format, planes, frame type, aspect and field order.
    // `toRgb32`: the picture goes on to be converted to RGB32, so a YUY2 output lets the planar
    // layouts the conversion takes straight to RGB32 (8-bit 4:2:0, 4:2:2, 4:1:1) pass as they are,
    // instead of packing them first: the RGB32 pixels are the same.
    // UMC_ERR_ALLOC when memory is short, UMC_ERR_FAILED for a frame nothing can convert.
    Status Describe(AVFrame* decoded, VideoData& picture, bool toRgb32 = false);
    // The colour format a decoded frame of this layout is handed on in, when it is not converted
    // to RGB32 next (the decoder's stated output).
    ColorFormat FormatFor(AVPixelFormat decoded) const;
    // Whether the planar picture the last Describe handed on has full-range samples (luma 0..255,
    // as JPEG pictures have), rather than studio range.
    bool HandedOnFullRange() const { return m_bFullRange; }

private:
    SharedAvFrame Normalise(SharedAvFrame frame, bool toRgb32, ColorFormat& format);
    SharedAvFrame Convert(const AVFrame& src, AVPixelFormat to);
    SharedAvFrame NewPicture(const AVFrame& like, AVPixelFormat format);

    Output m_output;
    SwsContextPtr m_sws;           // kept between pictures: the layouts of a stream rarely change
    GrowingBufferPool m_pictures;  // the planes of converted pictures
    bool m_bFullRange = false;
};

}  // namespace UMC
