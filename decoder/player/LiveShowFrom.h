// A live start that shows from a presentation time: the pictures and sound before it are decoded
// (a group of pictures has to be, from its first picture) but dropped, so that the preview begins
// near the newest data instead of at the older start of the group. Used by one thread each.
#pragma once

namespace player {

class LiveShowFrom {
public:
    // Further ahead than this, the time cannot belong to the samples at hand (a jump in the
    // stream's times): nothing is dropped.
    static constexpr double kMostAheadSeconds = 5.0;

    // `showFrom` in seconds of presentation time; negative: every sample is shown.
    explicit LiveShowFrom(double showFrom) : m_ShowFrom(showFrom), m_Dropping(showFrom >= 0.0) {}

    // Whether the sample of `time` (negative: unknown) is dropped. The first sample shown ends the
    // dropping; a sample of unknown time goes as the timed one before it went.
    bool Drops(double time);

private:
    double m_ShowFrom;
    bool m_Dropping;
    bool m_DroppedTimed = false;
};

}  // namespace player
