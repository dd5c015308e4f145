// SPDX-License-Identifier: GPL-3.0-or-later
// Window tests share one application object, the program's own.

#include "ui/Application.h"
#include "ui/DesignScale.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    TApplication::setQuitOnLastWindowClosed(false);
    // Lay every window out at the design's own scale unless a test says otherwise.
    DesignScale::ForceFactor(1.0);
    return RUN_ALL_TESTS();
}
