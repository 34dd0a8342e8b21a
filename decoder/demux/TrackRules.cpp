/*
 * Builds one demuxer's rule table, either from its params or from a predefined set, and sums how
 * many tracks the rules want. Judge then counts each offered track against the first rule that
 * still has room and matches it. Reset clears the counts between judgings.
 */
#include "TrackRules.h"

#include <algorithm>

namespace UMC {

namespace {

constexpr TrackRule kAnyAudio(int32_t limit) { return {TRACK_ANY_AUDIO, -1, limit, 0}; }
constexpr TrackRule kAnyVideo(int32_t limit) { return {TRACK_ANY_VIDEO, -1, limit, 0}; }

constexpr TrackRule kSet1[] = {kAnyAudio(1)};
constexpr TrackRule kSet2[] = {kAnyVideo(1)};
constexpr TrackRule kSet3[] = {kAnyAudio(1), kAnyVideo(1)};
constexpr TrackRule kSet4[] = {kAnyAudio(2), kAnyVideo(1)};
constexpr TrackRule kSet5[] = {kAnyAudio(-1), kAnyVideo(1)};
constexpr TrackRule kSet6[] = {kAnyAudio(-1), kAnyVideo(-1)};

// Entry 0 is empty, so low flag bits of 0 (or 7 to 15) select no set and leave the params' own
// table in force.
constexpr std::span<const TrackRule> kPredefinedSets[] = {{}, kSet1, kSet2, kSet3, kSet4, kSet5, kSet6};

}  // namespace

std::span<const TrackRule> PredefinedRuleSet(uint32_t number) {
    return number < std::size(kPredefinedSets) ? kPredefinedSets[number] : std::span<const TrackRule>{};
}

Status RuleState::Build(const SplitterParams& params, uint32_t flags) {
    std::span<const TrackRule> rules;
    if (const auto* own = KitCast<const DemuxerParams>(&params); own && own->m_pRules)
        rules = {own->m_pRules, own->m_uiRules};
    // A predefined set chosen by the flags replaces any table the params carry.
    if (const std::span<const TrackRule> predefined = PredefinedRuleSet(flags & kRuleSetMask);
        !predefined.empty())
        rules = predefined;
    // With no rules, nothing is assigned and the previous state stays.
    if (rules.empty()) return UMC_ERR_INIT;
    m_Rules.assign(rules.begin(), rules.end());
    m_Counters.assign(m_Rules.size(), 0);
    m_iWanted = 0;
    m_bLateRules.store(false);
    for (TrackRule& rule : m_Rules) {
        if (flags & kNoRulePhaseFlag) rule.m_bAppliesLate = 1;
        if (rule.m_bAppliesLate) m_bLateRules.store(true);
        if (rule.m_iTrackId >= 0 && rule.m_iLimit > 1) rule.m_iLimit = 1;  // one track has one id
        // An unlimited rule makes the wanted count the cap. Otherwise limits are summed up to 20.
        // For example, set 4 wants 2+1=3, while set 5 jumps to 20 at its first rule and adds
        // nothing more.
        if (rule.m_iLimit < 0)
            m_iWanted = kMaxWanted;
        else if (m_iWanted < kMaxWanted)
            m_iWanted = std::min(kMaxWanted, m_iWanted + rule.m_iLimit);
    }
    Reset();
    return UMC_OK;
}

void RuleState::Reset() {
    m_iEnabled.store(0);
    std::fill(m_Counters.begin(), m_Counters.end(), 0);
    m_bDecided.fill(0);
}

bool RuleState::Judge(uint32_t type, uint32_t id, bool rulePhaseOver) {
    for (size_t i = 0; i < m_Rules.size(); ++i) {
        const TrackRule& rule = m_Rules[i];
        if (rulePhaseOver && !rule.m_bAppliesLate) continue;
        // A rule that has reached its limit is skipped, so a later matching rule may still take
        // the track. A rejected track changes no counter.
        if (rule.m_iLimit >= 0 && m_Counters[i] >= rule.m_iLimit) continue;
        if (!(rule.m_uiTypeMask & type)) continue;
        if (rule.m_iTrackId >= 0 && uint32_t(rule.m_iTrackId) != id) continue;
        ++m_Counters[i];
        m_iEnabled.fetch_add(1);
        return true;
    }
    return false;
}

}  // namespace UMC
