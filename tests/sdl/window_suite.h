// A test suite whose desktop windows open on one private Xvfb display for the
// whole suite and draw with SDL's software renderer. That renderer draws the
// same as the accelerated one here, without loading the display's GL driver
// (which keeps a few allocations for the life of the process).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "sdl/xvfb_display.h"

namespace tarnhill_test {

class SoftwareWindowSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SuiteDisplay::Start();
        setenv("SDL_RENDER_DRIVER", "software", 1);
    }
    static void TearDownTestSuite() { SuiteDisplay::Stop(); }
};

}  // namespace tarnhill_test
