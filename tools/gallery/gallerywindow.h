// SPDX-License-Identifier: MIT
#pragma once

#include "galleryentries.h"

#include <QMainWindow>
#include <QMap>

// Every gallery entry in a labelled box, in one scrolling window.
class GalleryWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit GalleryWindow(const QList<GalleryEntry>& entries, QWidget* parent = nullptr);

    // The sample widget of an entry, or null.
    QWidget* sample(const QString& id) const { return m_samples.value(id); }

    // The boxes of every entry on one page, without the window around it.
    static QWidget* buildPage(const QList<GalleryEntry>& entries, QMap<QString, QWidget*>* samples);

private:
    QMap<QString, QWidget*> m_samples;
};
