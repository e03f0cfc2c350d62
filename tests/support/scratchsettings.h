// SPDX-License-Identifier: MIT
#pragma once

// What a test's windows remember (geometry, folders, choices) goes to a
// scratch folder that ends with the test, never to the user's settings.

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Call before anything reads settings. An application name gives the
// test a settings file of its own within the folder. False when no
// scratch folder could be made.
inline bool useScratchSettings(const char* application = nullptr)
{
    static QTemporaryDir folder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    if (application) {
        QCoreApplication::setOrganizationName(QStringLiteral("VantorTest"));
        QCoreApplication::setApplicationName(QLatin1String(application));
    }
    return folder.isValid();
}
