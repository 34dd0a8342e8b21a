// Owning handles for libavcodec objects: contexts, frames and packets, and an encoder made of the
// three, as the generators and their tests use them.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace streamgen {

template <class T, void (*Free)(T**)>
struct AvDeleter {
    void operator()(T* p) const { Free(&p); }
};
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvDeleter<AVCodecContext, avcodec_free_context>>;
using AvFramePtr = std::unique_ptr<AVFrame, AvDeleter<AVFrame, av_frame_free>>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvDeleter<AVPacket, av_packet_free>>;

// An encoder's context, the frame it is fed from and the packet it writes into.
struct AvEncoder {
    AvCodecContextPtr context;
    AvFramePtr frame;
    AvPacketPtr packet;

    // Allocates all three for the encoder of `id`; false, with *error, when libavcodec has no such
    // encoder (`name` says which) or memory is short.
    bool allocate(AVCodecID id, const char* name, std::string* error) {
        const AVCodec* codec = avcodec_find_encoder(id);
        if (!codec) return fail(error, (std::string("libavcodec has no ") + name + " encoder").c_str());
        context.reset(avcodec_alloc_context3(codec));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!context || !frame || !packet) return fail(error, "out of memory");
        return true;
    }
    // Opens the context set up by the caller.
    bool open(const char* refused, std::string* error) {
        if (avcodec_open2(context.get(), context->codec, nullptr) < 0) return fail(error, refused);
        return true;
    }
    // Gives the frame the opened context's picture format and size, and its buffers.
    bool allocatePicture(std::string* error) {
        frame->format = context->pix_fmt;
        frame->width = context->width;
        frame->height = context->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return fail(error, "out of memory");
        return true;
    }
    // Records why and leaves the encoder unusable.
    bool fail(std::string* error, const char* why) {
        if (error) *error = why;
        context.reset();
        return false;
    }
};

}  // namespace streamgen
