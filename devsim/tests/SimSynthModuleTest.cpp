// The synthesis module is found beside the simulator; a failure to load it names the file and the
// reason.
#include <gtest/gtest.h>

#include "File.h"
#include "SimSynth.h"

using namespace plat::devices::sim;

namespace {

TEST(SimSynthModule, LoadFailuresNameTheFileAndTheReason) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/" + std::string(SIM_SYNTH_MODULE_FILE), "No such file"},
        {plat::programFolder() + "/libplat_base.so", "no entry point"},  // a library, but not the module
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(loadSimSynthModule(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_NE(loadSimSynthModule(plat::programFolder() + "/" + SIM_SYNTH_MODULE_FILE, &error), nullptr)
        << error;
}

}  // namespace
