// SPDX-License-Identifier: MIT
#include "bench.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iostream>

namespace {

// The tables are printed with printf, and the application object has just
// set the C library's locale from the environment: keep their numbers in one
// form, whatever language the machine speaks.
void numbersInCForm()
{
    // Only the numeric category changes; the rest of the locale stays as it was set.
    std::setlocale(LC_NUMERIC, "C");
}
Q_COREAPP_STARTUP_FUNCTION(numbersInCForm)

// A value as a JSON document writes it (strings escaped, numbers in their
// shortest exact form, null for what is not finite).
QByteArray json(const QJsonValue& v)
{
    // QJsonDocument takes an array or object at its top level, so the value travels in a
    // one-element array and loses the brackets again: 0.5 becomes [0.5], and mid(1, 3) leaves 0.5.
    const QByteArray array = QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

namespace Bench {

void figure(const QString& name, double value, const QString& unit, const QString& baseline, double baselineValue,
    double ratio, const QString& target, const QJsonValue& met)
{
    // The keys in this order, as bench/run documents them.
    const QByteArray line = "BENCH {\"figure\": " + json(name) + ", \"value\": " + json(value) +
        ", \"unit\": " + json(unit) + ", \"baseline\": " + json(baseline) +
        ", \"baseline_value\": " + json(baselineValue) + ", \"ratio\": " + json(ratio) +
        ", \"target\": " + json(target) + ", \"met\": " + json(met) + "}\n";
    std::fputs(line.constData(), stdout);
    // Sends the line out at once even when standard output is a pipe, which stdio buffers in
    // blocks.
    std::fflush(stdout);
}

void figure(const QString& name, double value, const QString& unit, const QString& baseline, double baselineValue,
    const QString& target, const QJsonValue& met)
{
    figure(name, value, unit, baseline, baselineValue, ratio(value, baselineValue), target, met);
}

double ratio(double value, double baseline)
{
    // A zero baseline yields 0 instead of an infinity, which json() would write as null.
    return baseline > 0 ? value / baseline : 0;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For 4, 1, 3, 2 the sorted copy is 1, 2, 3, 4, and the mean of v[1] and v[2] is 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    // addData reads the device to its end itself; a read that fails gives the same empty result as
    // a file that does not open.
    return h.addData(&f) ? h.result() : QByteArray();
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void quietDebugMessages()
{
    // The handler is process-wide and replaces the one installed before.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

namespace {
struct NullBuffer : std::streambuf
{
    // Returning the character reports success; returning EOF would set the stream's badbit.
    int overflow(int c) override { return c; }
};
} // namespace

QuietLibraries::QuietLibraries()
{
    // Static, so the buffer outlives the object whose constructor points std::cout at it.
    static NullBuffer nowhere;
    m_console = std::cout.rdbuf(&nowhere);
    quietDebugMessages();
}

QuietLibraries::~QuietLibraries()
{
    // Nested objects must end in reverse order, since each puts back the buffer it found.
    std::cout.rdbuf(m_console);
}

bool startStreamSimulator(QProcess& sim, QTemporaryFile& fleet, const QString& recsim, const QJsonObject& recorder)
{
    if (!fleet.open())
        return false;
    fleet.write(QJsonDocument(QJsonArray {recorder}).toJson());
    // The simulator opens the file by name from another process, so the text must have left this
    // one's buffer first.
    fleet.flush();
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(recsim, {"--fleet", fleet.fileName(), "--services", "stream", "--exit-on-eof"});
    return sim.waitForStarted(5000) && sim.waitForReadyRead(10000) && sim.readLine().startsWith("ready");
}

} // namespace Bench
