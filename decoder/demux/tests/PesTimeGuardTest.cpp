// The time guard believes a PES time that leaps from its track's run only once the next PES agrees.
#include <gtest/gtest.h>

#include <vector>

#include "PesTimeGuard.h"

using UMC::kTimeUnknown;
using UMC::PesTimeGuard;

// Each case feeds a fresh guard its times in order and compares the answers index for index. A
// leaped time comes out as kTimeUnknown, and the next time is judged against the run: in "a new
// clock on the tape", 100.0 after 5.0 is held back, then 100.04 agrees with it and passes, as does
// 100.08.
TEST(PesTimeGuardTest, ALeapIsBelievedOnlyOnceTheNextTimeAgrees) {
    struct Case {
        const char* name;
        std::vector<double> in;
        std::vector<double> out;
    };
    const Case cases[] = {
        {"a steady run", {1.0, 1.04, 1.08}, {1.0, 1.04, 1.08}},
        {"pictures out of order and PES lost between", {1.0, 0.92, 1.12, 2.9}, {1.0, 0.92, 1.12, 2.9}},
        {"a damaged time between good ones", {5.0, 8021.5, 5.1, 5.2}, {5.0, kTimeUnknown, 5.1, 5.2}},
        {"a damaged time back in the past", {5.0, 0.3, 5.1}, {5.0, kTimeUnknown, 5.1}},
        {"a new clock on the tape", {5.0, 100.0, 100.04, 100.08}, {5.0, kTimeUnknown, 100.04, 100.08}},
        {"two damaged times in a row", {5.0, 900.0, 40.0, 5.1}, {5.0, kTimeUnknown, kTimeUnknown, 5.1}},
        {"no time passes unjudged",
         {kTimeUnknown, 3.0, kTimeUnknown, 3.1},
         {kTimeUnknown, 3.0, kTimeUnknown, 3.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PesTimeGuard guard;
        std::vector<double> out;
        // Admit's answer for each input time is kept in order, so `out` lines up with `in`.
        for (const double t : c.in) out.push_back(guard.Admit(t));
        EXPECT_EQ(out, c.out);
    }
}

// After Reset the guard has no run to compare with, so 300.0 after 5.0 is believed at once.
TEST(PesTimeGuardTest, AResetBelievesTheNextTime) {
    PesTimeGuard guard;
    EXPECT_EQ(guard.Admit(5.0), 5.0);
    guard.Reset();  // a seek
    EXPECT_EQ(guard.Admit(300.0), 300.0);
}
