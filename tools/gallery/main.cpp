// SPDX-License-Identifier: MIT
// Shows every widget of libPelQtCommon with sample values, or renders each
// of them to a PNG file for the documentation.
#include "galleryentries.h"
#include "gallerywindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int listEntries(const QList<GalleryEntry>& entries)
{
    for (const GalleryEntry& e : entries)
        std::printf("%s\t%s\t%s\n", qPrintable(e.id), qPrintable(e.className), qPrintable(e.caption));
    return 0;
}

// Each widget alone in its own top-level window, at its form's size where it
// has one, as an embedding program would first show it.
bool shoot(const GalleryEntry& e, const QDir& dir)
{
    QWidget* w = e.make(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!w->testAttribute(Qt::WA_Resized))
        w->adjustSize();
    w->resize(w->size().expandedTo(w->minimumSizeHint()));
    w->show();
    QApplication::processEvents();
    const QString file = dir.filePath(e.id + ".png");
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    w->close();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("vantor-gallery");

    QCommandLineParser parser;
    parser.setApplicationDescription("Every widget of libPelQtCommon with sample values.");
    parser.addHelpOption();
    QCommandLineOption list("list", "Print the widgets shown: id, class, caption.");
    QCommandLineOption shots(
        "shots", "Write <id>.png of every widget and gallery.png of the window into DIR, then exit.", "DIR");
    QCommandLineOption only("only", "With --shots: only the widget ID (repeatable).", "ID");
    parser.addOptions({list, shots, only});
    parser.process(app);

    const QList<GalleryEntry> entries = galleryEntries();
    if (parser.isSet(list))
        return listEntries(entries);

    if (parser.isSet(shots)) {
        QDir dir(parser.value(shots));
        if (!dir.mkpath(".")) {
            std::fprintf(stderr, "vantor-gallery: cannot create %s\n", qPrintable(dir.path()));
            return 1;
        }
        const QStringList wanted = parser.values(only);
        bool ok = true;
        int done = 0;
        for (const GalleryEntry& e : entries) {
            if (!wanted.isEmpty() && !wanted.contains(e.id))
                continue;
            ok = shoot(e, dir) && ok;
            ++done;
        }
        for (const QString& id : wanted) {
            if (std::none_of(entries.begin(), entries.end(), [&](const GalleryEntry& e) { return e.id == id; })) {
                std::fprintf(stderr, "vantor-gallery: no widget %s\n", qPrintable(id));
                ok = false;
            }
        }
        if (wanted.isEmpty()) {
            // The whole page, not just what a window would show of it.
            std::unique_ptr<QWidget> page(GalleryWindow::buildPage(entries, nullptr));
            // As wide as a desktop window, as tall as the page needs at that width.
            const int width = qMax(1600, page->minimumSizeHint().width());
            page->resize(width, page->sizeHint().height());
            page->resize(width,
                page->layout()->hasHeightForWidth() ? page->layout()->heightForWidth(width)
                                                    : page->minimumSizeHint().height());
            page->show();
            QApplication::processEvents();
            const QString file = dir.filePath("gallery.png");
            const bool saved = page->grab().save(file);
            std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
            ok = saved && ok;
        }
        return ok && done > 0 ? 0 : 1;
    }

    GalleryWindow window(entries);
    window.resize(1200, 900);
    window.show();
    return app.exec();
}
