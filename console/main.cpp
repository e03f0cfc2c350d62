// SPDX-License-Identifier: MIT
#include "consolewindow.h"
#include "peldiagnostics.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const char* const kUsage = "Usage: vantor-console [--help | --version] [Qt window options]\n"
                           "\n"
                           "Opens the recorder console: the recorders on every local network with their\n"
                           "device information; their job settings; logging their live sound into WAV\n"
                           "files with a level meter and a spectrogram; finding and downloading their\n"
                           "recordings; merging WAV files of several recorders.\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help      show this text\n"
                           "  -v, --version   show the version\n"
                           "\n"
                           "Qt's own window options (such as -platform or -geometry) are accepted.\n"
                           "\n"
                           "Exit status:\n"
                           "  0  the window closed normally\n"
                           "  2  bad usage\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered without a display, so that the manual page can be made anywhere.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("vantor-console %s\n", VANTOR_VERSION_TEXT);
            return 0;
        }
    }

    // Standard output is nobody's here; the libraries' lines go aside.
    PelDiagnostics::setStream(std::cerr);
    Q_INIT_RESOURCE(pelqtcommon);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("vantor-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION_TEXT));

    // QApplication has taken its own options; anything left is not ours.
    const QStringList rest = app.arguments().mid(1);
    if (!rest.isEmpty()) {
        const QString& first = rest.first();
        std::fprintf(stderr, "vantor-console: %s '%s'\nTry 'vantor-console --help' for more information.\n",
            first.startsWith(QLatin1Char('-')) ? "unknown option" : "unexpected argument", qPrintable(first));
        return 2;
    }

    QFile styleFile(QStringLiteral(":/stylesheet.qss"));
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        // Latin-1 up to the first zero byte, if there is one, as the finder reads it.
        app.setStyleSheet(QString::fromLatin1(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size())))));
    }

    ConsoleWindow window;
    window.show();
    return app.exec();
}
