// A frame assembler that cuts frames with a libavcodec parser: payload bytes go in as they come,
// each frame the parser completes is queued with the PTS, DTS and position of the payload it began
// in and,
// for video, its picture type. Bytes that have not ended a frame within the assembler's buffer are
// dropped (the parser starts afresh), so that no length in the stream makes it grow without bound.
// A frame whose header gives its length is handed out once its last byte is in, where the parser
// would hold it until the next frame begins (AC-3): the last frame of a pushed stream plays at once.
#pragma once

#include "FrameConstructor.h"
#include "HeldFrameWatch.h"

struct AVCodecParserContext;
struct AVCodecContext;

namespace UMC {

class ParsedFrameConstructor : public FrameConstructor {
    UMC_CLASS_IDENTITY(ParsedFrameConstructor, FrameConstructor)
public:
    ~ParsedFrameConstructor() override;

protected:
    // codecId: an AVCodecID; 0 passes each PES packet through (no parser for the kind).
    explicit ParsedFrameConstructor(int codecId, bool video)
        : m_codecId(codecId), m_bVideo(video), m_watch(codecId) {}
    // Kinds that learn their codec from the parameters set it before the parser starts.
    void SetCodec(int codecId) {
        m_codecId = codecId;
        m_watch.SetCodec(codecId);
    }

    Status StartAssembly() override;
    void StopAssembly() override;
    Status Assemble(const uint8_t* data, size_t size, const FrameStamp& stamp, bool pesStart) override;
    Status Flush() override;

private:
    Status Parse(const uint8_t* data, size_t size, const FrameStamp& stamp);

    int m_codecId;
    bool m_bVideo;
    AVCodecParserContext* m_parser = nullptr;
    AVCodecContext* m_context = nullptr;
    HeldFrameWatch m_watch;
};

}  // namespace UMC
