// SPDX-License-Identifier: MIT
// Opens the console on whatever fleet answers, picks the recorder with the
// given serial, logs its stream for a few seconds and saves a picture of
// each page: console-<page>.png in the output folder.
//   vantor-console-shots OUTPUT_DIR SERIAL

#include "consolewindow.h"
#include "localloggingtab.h"
#include "recorderlistmodel.h"
#include "remotefilestab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(pelqtcommon);
    QApplication app(argc, argv);
    if (app.arguments().size() != 3) {
        std::fputs("usage: vantor-console-shots OUTPUT_DIR SERIAL\n", stderr);
        return 2;
    }
    const QString outDir = app.arguments().at(1);
    const int serial = app.arguments().at(2).toInt();
    // Nothing of the user's is read or written.
    QTemporaryDir scratch;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());

    QFile styleFile(QStringLiteral(":/stylesheet.qss"));
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        app.setStyleSheet(QString::fromLatin1(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size())))));
    }

    ConsoleWindow window;
    // The size of a common laptop screen, at which the window must fit.
    window.resize(1366, 768);
    window.show();
    int row = -1;
    if (!waitFor(
            [&] {
                const auto& devices = window.recorders().devices();
                for (int i = 0; i < devices.size(); ++i) {
                    if (devices.at(i)->serial() == serial)
                        row = i;
                }
                return row >= 0;
            },
            10000)) {
        std::fprintf(stderr, "vantor-console-shots: recorder %d did not answer\n", serial);
        return 1;
    }
    // Let the rest of the fleet and the port checks come in.
    pause(3000);
    window.recorderView()->selectionModel()->select(window.recorders().index(row), QItemSelectionModel::ClearAndSelect);
    pause(1500);

    LocalLoggingTab* logging = window.localLoggingTab();
    logging->setOutputFolder(scratch.filePath(QStringLiteral("wav")));
    // The demo's tone shows best on a logarithmic frequency axis.
    for (QCheckBox* box : logging->findChildren<QCheckBox*>()) {
        if (box->text().contains(QLatin1String("Log frequency")))
            box->setChecked(true);
    }
    logging->startLogging();
    // Long enough for the spectrogram to fill a good part of its width.
    pause(12000);

    // The recorder's recordings, found as a user finds them.
    if (auto* find = window.remoteFilesTab()->findChild<QPushButton*>(QStringLiteral("btnFind"))) {
        find->click();
        auto* found = window.remoteFilesTab()->findChild<QTreeWidget*>(QStringLiteral("treeRecordings"));
        waitFor([found] { return found && found->topLevelItemCount() > 0; }, 10000);
    }

    QTabWidget* tabs = window.tabs();
    const char* const names[] = {"local-logging", "remote-files", "wav-merge"};
    bool ok = QDir().mkpath(outDir);
    for (int i = 0; i < tabs->count() && i < 3; ++i) {
        tabs->setCurrentIndex(i);
        pause(800);
        const QString path = QDir(outDir).filePath(QStringLiteral("console-%1.png").arg(QLatin1String(names[i])));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "vantor-console-shots: cannot write %s\n", qPrintable(path));
            ok = false;
        } else {
            std::printf("wrote %s\n", qPrintable(path));
        }
    }
    logging->stopLogging();
    return ok ? 0 : 1;
}
