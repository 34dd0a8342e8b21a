// Which tracks the MPEG-2 systems demuxer enables: a small table of rules (type mask, track id,
// limit), the predefined sets that the low four bits of the splitter flags select, and the state
// of one demuxer's judging (how many tracks the rules want, how many each rule counted, which
// tracks were judged). Also the demuxer's own parameter record, which may carry a rule table.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "Splitter.h"
#include "StructureChange.h"

namespace UMC {

struct TrackRule {
    uint32_t m_uiTypeMask = 0;   // matches a track type with a bit in common
    int16_t m_iTrackId = -1;     // -1 any track; else the track's PID (or stream id) must be equal
    int32_t m_iLimit = -1;       // tracks the rule may enable; -1 unlimited
    uint8_t m_bAppliesLate = 0;  // also enables tracks first seen after the rule phase
};

// Splitter flags of the demuxer family.
constexpr uint32_t kRuleSetMask = 0xF;
constexpr uint32_t kStopAfterRulesFlag = 0x10000;
constexpr uint32_t kNoRulePhaseFlag = 0x20000;
constexpr uint32_t kTracksChangedFlag = 0x40000;  // reported by GetInfo, never given

class DemuxerParams : public SplitterParams {
    UMC_CLASS_IDENTITY(DemuxerParams, SplitterParams)
public:
    uint32_t m_uiRules = 0;
    const TrackRule* m_pRules = nullptr;  // borrowed; used when the flags select no predefined set
    double m_dBufferingTime = 0;
    StructureChange* m_pStructureChange = nullptr;  // borrowed; marked when the program structure changed
};

// The predefined set of a number (1 to 6); empty for any other.
std::span<const TrackRule> PredefinedRuleSet(uint32_t number);

class RuleState {
public:
    static constexpr int32_t kMaxWanted = 20;
    static constexpr uint32_t kMaxTracks = 20;

    // The rules of the params (or the predefined set the flags select): 0, or -899 without rules.
    Status Build(const SplitterParams& params, uint32_t flags);
    // Forgets every judgement: nothing enabled, counters zero, no track decided.
    void Reset();

    bool Decided(uint32_t track) const { return track < kMaxTracks && m_bDecided[track]; }
    void MarkDecided(uint32_t track) {
        if (track < kMaxTracks) m_bDecided[track] = 1;
    }
    // The first rule that takes a track of this type and id counts it: true. Once the rule phase is
    // over only the rules that apply late are tried.
    bool Judge(uint32_t type, uint32_t id, bool rulePhaseOver);
    bool AllWantedEnabled() const { return m_iEnabled.load() >= m_iWanted; }

    int32_t Wanted() const { return m_iWanted; }
    int32_t Enabled() const { return m_iEnabled.load(); }
    bool LateRules() const { return m_bLateRules.load(); }
    // A track enabled by hand ends the automatic enabling.
    void ClearLateRules() { m_bLateRules.store(false); }
    std::span<const TrackRule> Rules() const { return m_Rules; }

private:
    std::vector<TrackRule> m_Rules;
    int32_t m_iWanted = 0;
    std::atomic<int32_t> m_iEnabled{0};  // read by Init while the demuxing thread judges
    std::vector<int32_t> m_Counters;
    std::atomic<bool> m_bLateRules{false};         // cleared by EnableTrack on the player's thread
    std::array<uint8_t, kMaxTracks> m_bDecided{};  // the demuxing thread's only
};

}  // namespace UMC
