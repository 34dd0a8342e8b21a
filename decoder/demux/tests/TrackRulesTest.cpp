// The demuxer's track rules: which table the flags and parameters select, how many tracks it
// wants, and which tracks the rules take during and after the rule phase.
#include <gtest/gtest.h>

#include "Mpeg2TrackInfo.h"
#include "TrackRules.h"

using namespace UMC;

namespace {

TEST(TrackRulesTest, BuildSelectsTheTableAndCountsTheWantedTracks) {
    const TrackRule own[] = {{TRACK_ANY_VIDEO, 0x810, 5, 0}, {TRACK_ANY_AUDIO, -1, 3, 1}};
    const TrackRule manyUnlimited[] = {{TRACK_ANY_AUDIO, -1, 15, 0}, {TRACK_ANY_VIDEO, -1, 15, 0}};
    struct Case {
        const char* name;
        uint32_t flags;
        const TrackRule* rules;
        uint32_t count;
        Status status;
        int32_t wanted;
        bool late;
    };
    const Case cases[] = {
        {"set 1", 1, nullptr, 0, UMC_OK, 1, false},
        {"set 2", 2, nullptr, 0, UMC_OK, 1, false},
        {"set 3 (the player's)", 3, nullptr, 0, UMC_OK, 2, false},
        {"set 4", 4, nullptr, 0, UMC_OK, 3, false},
        {"set 5: unlimited audio", 5, nullptr, 0, UMC_OK, 20, false},
        {"set 6", 6, nullptr, 0, UMC_OK, 20, false},
        {"set 3 without a rule phase", 3 | kNoRulePhaseFlag, nullptr, 0, UMC_OK, 2, true},
        {"no set and no rules", 0, nullptr, 0, UMC_ERR_INIT, 0, false},
        {"set 7 selects none", 7, nullptr, 0, UMC_ERR_INIT, 0, false},
        {"own rules: a PID caps the limit at 1", 0, own, 2, UMC_OK, 4, true},
        {"own rules with count 0", 0, own, 0, UMC_ERR_INIT, 0, false},
        {"a predefined set wins over own rules", 2, own, 2, UMC_OK, 1, false},
        {"the wanted count stops at 20", 0, manyUnlimited, 2, UMC_OK, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemuxerParams params;
        params.m_pRules = c.rules;
        params.m_uiRules = c.count;
        RuleState state;
        ASSERT_EQ(state.Build(params, c.flags), c.status);
        if (c.status != UMC_OK) continue;
        EXPECT_EQ(state.Wanted(), c.wanted);
        EXPECT_EQ(state.LateRules(), c.late);
    }
    // Plain splitter parameters carry no rules.
    SplitterParams plain;
    RuleState state;
    EXPECT_EQ(state.Build(plain, 0), UMC_ERR_INIT);
}

TEST(TrackRulesTest, PlayerSetTakesTheFirstAudioAndTheFirstVideoOnly) {
    SplitterParams params;
    RuleState state;
    ASSERT_EQ(state.Build(params, 3), UMC_OK);
    struct Step {
        uint32_t type;
        bool taken;
    };
    const Step steps[] = {
        {MPEG2_TRACK_TELETEXT, false},                            // no rule takes other kinds
        {MPEG2_TRACK_MPEGA, true},     {MPEG2_TRACK_AC3, false},  // the audio rule has its one track
        {MPEG2_TRACK_MPEG2V, true},    {MPEG2_TRACK_MPEG2V, false},
    };
    for (const Step& s : steps) EXPECT_EQ(state.Judge(s.type, 0x100, false), s.taken) << std::hex << s.type;
    EXPECT_TRUE(state.AllWantedEnabled());
    state.Reset();
    EXPECT_EQ(state.Enabled(), 0);
    EXPECT_TRUE(state.Judge(MPEG2_TRACK_AC3, 0x100, false));  // counters start again
}

TEST(TrackRulesTest, IdsAndLateRules) {
    const TrackRule rules[] = {{TRACK_ANY_VIDEO, 0x810, -1, 0}, {TRACK_ANY_AUDIO, -1, -1, 1}};
    DemuxerParams params;
    params.m_pRules = rules;
    params.m_uiRules = 2;
    RuleState state;
    ASSERT_EQ(state.Build(params, 0), UMC_OK);
    EXPECT_FALSE(state.Judge(MPEG2_TRACK_MPEG2V, 0x811, false));  // another PID
    EXPECT_TRUE(state.Judge(MPEG2_TRACK_MPEG2V, 0x810, false));
    // After the rule phase only the late rule takes tracks.
    EXPECT_TRUE(state.Judge(MPEG2_TRACK_MPEGA, 0x814, true));
    state.MarkDecided(3);
    EXPECT_TRUE(state.Decided(3));
    EXPECT_FALSE(state.Decided(4));
    EXPECT_FALSE(state.Decided(RuleState::kMaxTracks));  // out of the table, never decided

    RuleState videoLate;
    ASSERT_EQ(videoLate.Build(params, kNoRulePhaseFlag), UMC_OK);
    EXPECT_TRUE(videoLate.Judge(MPEG2_TRACK_MPEG2V, 0x810, true));
    EXPECT_FALSE(state.Judge(MPEG2_TRACK_MPEG2V, 0x810, true));  // the first table's rule is not late
}

}  // namespace
