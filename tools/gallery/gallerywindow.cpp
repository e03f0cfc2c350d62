// SPDX-License-Identifier: MIT
#include "gallerywindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// Lays the entries out in titled boxes, three to a row, and makes that page the scrolling centre
// of the window. buildPage() calls each entry's make and, if given a map, records the widgets by
// id; the constructor passes m_samples, from which sample() reads. The screenshot run passes null.
GalleryWindow::GalleryWindow(const QList<GalleryEntry>& entries, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Vantor widget gallery"));
    auto* scroll = new QScrollArea;
    scroll->setWidget(buildPage(entries, &m_samples));
    scroll->setWidgetResizable(true);
    setCentralWidget(scroll);
}

QWidget* GalleryWindow::buildPage(const QList<GalleryEntry>& entries, QMap<QString, QWidget*>* samples)
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const int columns = 3;
    int at = 0;
    for (const GalleryEntry& e : entries) {
        auto* box = new QGroupBox(e.className, page);
        auto* layout = new QVBoxLayout(box);
        QWidget* w = e.make(box);
        // A form keeps the size it was designed at, as in a fresh window.
        if (w->testAttribute(Qt::WA_Resized))
            w->setMinimumSize(w->size().expandedTo(w->minimumSizeHint()));
        if (samples)
            samples->insert(e.id, w);
        layout->addWidget(w, 0, Qt::AlignLeft | Qt::AlignTop);
        auto* caption = new QLabel(e.caption, box);
        caption->setWordWrap(true);
        caption->setStyleSheet("color: gray;");
        layout->addWidget(caption);
        layout->addStretch();
        if (e.wide) {
            // Rounds up to the start of a row, so a wide box never shares one: with 3 columns 4
            // becomes 6, which is row 2, while 12 stays 12.
            at = (at + columns - 1) / columns * columns;
            grid->addWidget(box, at / columns, 0, 1, columns, Qt::AlignTop);
            at += columns;
        } else {
            grid->addWidget(box, at / columns, at % columns, Qt::AlignTop);
            ++at;
        }
    }
    return page;
}
