// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// One widget of the library as the gallery shows it: built with sample
// values so that a client developer sees what the widget looks like in use.
struct GalleryEntry
{
    // File-name-safe identifier, used for the screenshot: "samplerateselector".
    QString id;
    // The class a client program creates.
    QString className;
    // One line on what the sample shows.
    QString caption;
    std::function<QWidget*(QWidget* parent)> make;
    // Takes a whole row of the gallery window.
    bool wide = false;
};

QList<GalleryEntry> galleryEntries();
