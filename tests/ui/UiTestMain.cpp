// SPDX-License-Identifier: GPL-3.0-or-later
// Window tests share one application object, the program's own.

#include "ui/Application.h"
#include "ui/DesignScale.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The user's own settings are never read or written: each test program
    // keeps what its windows keep in a folder of its own, as a file even
    // where the platform's usual place is the registry.
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    TApplication application(argc, argv);
    TApplication::setQuitOnLastWindowClosed(false);
    // Lay every window out at the design's own scale unless a test says otherwise.
    DesignScale::ForceFactor(1.0);
    return RUN_ALL_TESTS();
}
