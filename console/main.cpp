#include "consolewindow.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(pelqtcommon);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("vantor-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION_TEXT));

    // QApplication has taken its own options; anything left is not ours.
    const QStringList rest = app.arguments().mid(1);
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
        std::fputs("Usage: vantor-console [Qt window options]\n"
                   "\n"
                   "Opens the recorder console: the recorders on every local network, their\n"
                   "device information and settings, logging their live sound into WAV files,\n"
                   "fetching their recordings and merging WAV files.\n",
                   stdout);
        return 0;
    }
    if (rest.contains(QLatin1String("--version")) || rest.contains(QLatin1String("-v"))) {
        std::printf("vantor-console %s\n", VANTOR_VERSION_TEXT);
        return 0;
    }
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "vantor-console: unexpected argument '%s'\nTry 'vantor-console --help' for more information.\n",
                     qPrintable(rest.first()));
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
