// libPivrex.so exports exactly one symbol.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(PivrexLibrary, ExportsOnlyTheCreationFunction) {
    // With --defined-only, imported (undefined) dynamic symbols are left out, so only what the
    // library itself exports is listed; the path is single-quoted for the shell.
    const std::string command = std::string("nm -D --defined-only '") + PIVREX_LIBRARY_FILE + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // A non-zero exit from nm fails the test and shows whatever it printed.
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::vector<std::string> exported;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (type == "A") continue;  // version nodes
        // The version suffix after '@' is cut, so "name@@VER" compares as "name"; a name without
        // '@' is kept whole.
        exported.push_back(name.substr(0, name.find('@')));
    }
    // Comparing with a one-element vector fails on any extra export as well as on a missing
    // creation function.
    EXPECT_EQ(exported, std::vector<std::string>{"ICreateInstanceIPivrex"});
}

}  // namespace
