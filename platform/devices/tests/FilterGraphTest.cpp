#include "FilterGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormatBlock.h"

using namespace plat::devices;

namespace {

MediaType typeOf(const GUID& major, const GUID& sub) { return {major, sub, FORMAT_None, {}}; }

// A filter with one pin whose offered or accepted types a test sets; it logs its state changes.
class FakeFilter : public Filter {
public:
    FakeFilter(std::string name, PinDirection direction, std::vector<std::string>* log)
        : m_Name(std::move(name)), m_Pin(*this, direction), m_Log(log) {}
    std::vector<Pin*> pins() override { return {&m_Pin}; }
    HRESULT run() override {
        m_Log->push_back("run " + m_Name);
        return Filter::run();
    }
    HRESULT stop() override {
        m_Log->push_back("stop " + m_Name);
        return Filter::stop();
    }

    class FakePin : public Pin {
    public:
        FakePin(Filter& f, PinDirection d) : Pin(f, d, u"pin") {}
        std::vector<MediaType> mediaTypes() const override { return offered; }
        HRESULT checkMediaType(const MediaType& t) const override {
            for (const auto& a : accepted)
                if (a.sameKind(t)) return S_OK;
            return E_FAIL;
        }
        std::vector<MediaType> offered, accepted;
    };

    std::string m_Name;
    FakePin m_Pin;
    std::vector<std::string>* m_Log;
};

TEST(FilterGraph, NamesAreMadeUnique) {
    std::vector<std::string> log;
    FilterGraph graph;
    auto a = std::make_shared<FakeFilter>("a", PinDirection::Output, &log);
    auto b = std::make_shared<FakeFilter>("b", PinDirection::Output, &log);
    auto c = std::make_shared<FakeFilter>("c", PinDirection::Output, &log);
    ASSERT_EQ(graph.addFilter(a, u"SourceDevice"), S_OK);
    ASSERT_EQ(graph.addFilter(b, u"SourceDevice"), S_OK);
    ASSERT_EQ(graph.addFilter(c, u"SourceDevice"), S_OK);
    EXPECT_EQ(graph.nameOf(a.get()), u"SourceDevice");
    EXPECT_EQ(graph.nameOf(b.get()), u"SourceDevice 0001");
    EXPECT_EQ(graph.nameOf(c.get()), u"SourceDevice 0002");
    EXPECT_EQ(graph.addFilter(a, u"again"), E_INVALIDARG);
    ASSERT_EQ(graph.removeFilter(b.get()), S_OK);
    EXPECT_EQ(graph.removeFilter(b.get()), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(graph.findFilter(u"SourceDevice 0001"), nullptr);
    EXPECT_EQ(graph.filterCount(), 2u);
}

TEST(FilterGraph, ConnectTriesPreferredThenSourceOrder) {
    std::vector<std::string> log;
    const MediaType mjpg = typeOf(MEDIATYPE_Video, MEDIASUBTYPE_MJPG);
    const MediaType yuy2 = typeOf(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    const MediaType pcm = typeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);

    struct Case {
        const char* name;
        const MediaType* preferred;
        const MediaType* expected;  // nullptr: no connection
    };
    const Case cases[] = {
        {"first accepted in the source's order", nullptr, &mjpg},
        {"the preferred type first", &yuy2, &yuy2},
        {"a preferred type the sink refuses falls back", &pcm, &mjpg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterGraph graph;
        auto source = std::make_shared<FakeFilter>("source", PinDirection::Output, &log);
        auto sink = std::make_shared<FakeFilter>("sink", PinDirection::Input, &log);
        source->m_Pin.offered = {mjpg, yuy2};
        source->m_Pin.accepted = {mjpg, yuy2, pcm};
        sink->m_Pin.accepted = {mjpg, yuy2};
        graph.addFilter(source, u"s");
        graph.addFilter(sink, u"k");
        ASSERT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin, c.preferred), S_OK);
        EXPECT_TRUE(sink->m_Pin.connectionType().sameKind(*c.expected));
        EXPECT_EQ(sink->m_Pin.connectedTo(), &source->m_Pin);
        EXPECT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin), VFW_E_ALREADY_CONNECTED);
    }

    FilterGraph graph;
    auto source = std::make_shared<FakeFilter>("source", PinDirection::Output, &log);
    auto sink = std::make_shared<FakeFilter>("sink", PinDirection::Input, &log);
    source->m_Pin.offered = source->m_Pin.accepted = {pcm};
    sink->m_Pin.accepted = {mjpg};
    graph.addFilter(source, u"s");
    EXPECT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin), VFW_E_NOT_IN_GRAPH);
    graph.addFilter(sink, u"k");
    EXPECT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin), VFW_E_CANNOT_CONNECT);
}

TEST(FilterGraph, RunsSinksFirstAndStopsSourcesFirst) {
    std::vector<std::string> log;
    FilterGraph graph;
    const MediaType pcm = typeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    auto sink = std::make_shared<FakeFilter>("sink", PinDirection::Input, &log);
    auto source = std::make_shared<FakeFilter>("source", PinDirection::Output, &log);
    source->m_Pin.offered = source->m_Pin.accepted = sink->m_Pin.accepted = {pcm};
    graph.addFilter(sink, u"k");  // added first, still run first and stopped last
    graph.addFilter(source, u"s");
    ASSERT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin), S_OK);
    ASSERT_EQ(graph.run(), S_OK);
    EXPECT_EQ(graph.connect(&source->m_Pin, &sink->m_Pin), VFW_E_NOT_STOPPED);
    ASSERT_EQ(graph.stop(), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"run sink", "run source", "stop source", "stop sink"}));

    // Removing a filter breaks its connection at both ends.
    log.clear();
    ASSERT_EQ(graph.removeFilter(source.get()), S_OK);
    EXPECT_EQ(sink->m_Pin.connectedTo(), nullptr);
    EXPECT_EQ(source->m_Pin.connectedTo(), nullptr);
}

TEST(FormatBlock, LayoutsAreThoseDriversWrite) {
    VideoInfo info{1440, 1080, 333667, 0x32595559, 16, 16, 9};
    const auto vih = makeVideoInfoHeader(info);
    const auto vih2 = makeVideoInfoHeader2(info);
    ASSERT_EQ(vih.size(), 88u);
    ASSERT_EQ(vih2.size(), 112u);
    auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    EXPECT_EQ(le32(vih, 40), 333667u);  // AvgTimePerFrame
    EXPECT_EQ(le32(vih, 52), 1440u);    // bmiHeader.biWidth
    EXPECT_EQ(le32(vih, 56), 1080u);    // bmiHeader.biHeight
    EXPECT_EQ(le32(vih2, 40), 333667u);
    EXPECT_EQ(le32(vih2, 56), 16u);  // dwPictAspectRatioX
    EXPECT_EQ(le32(vih2, 76), 1440u);
    EXPECT_EQ(le32(vih2, 80), 1080u);

    const auto wfx = makeWaveFormatEx({WAVE_FORMAT_PCM, 2, 48000, 16});
    ASSERT_EQ(wfx.size(), 18u);
    EXPECT_EQ(wfx[2], 2);              // nChannels
    EXPECT_EQ(le32(wfx, 4), 48000u);   // nSamplesPerSec
    EXPECT_EQ(le32(wfx, 8), 192000u);  // nAvgBytesPerSec
    EXPECT_EQ(wfx[12], 4);             // nBlockAlign
    EXPECT_EQ(wfx[14], 16);            // wBitsPerSample

    // One byte short of each structure reads nothing.
    EXPECT_FALSE(readVideoInfoHeader(std::span(vih).first(87)));
    EXPECT_FALSE(readVideoInfoHeader2(std::span(vih2).first(111)));
    EXPECT_FALSE(readWaveFormatEx(std::span(wfx).first(17)));
    auto back = readVideoInfoHeader2(vih2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 1440);
    EXPECT_EQ(back->avgTimePerFrame, 333667);
}

}  // namespace
