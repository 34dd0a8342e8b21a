// The host of the tests' shared precompiled header (see TavrinTest.cmake); it holds no test.
#include <gtest/gtest.h>
