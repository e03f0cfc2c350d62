// SPDX-License-Identifier: MIT
#ifndef BENCH_H
#define BENCH_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryFile>
#include <QString>

#include <functional>
#include <streambuf>
#include <vector>

namespace Bench {

// One machine-readable line per figure, for bench/run:
//   BENCH {"figure": ..., "value": ..., "unit": ..., "baseline": ...,
//          "baseline_value": ..., "ratio": ..., "target": ..., "met": ...}
// met is null for a figure that is only shown, with nothing to meet.
void figure(const QString& name, double value, const QString& unit, const QString& baseline, double baselineValue,
    double ratio, const QString& target, const QJsonValue& met);
// The same with the ratio value / baselineValue.
void figure(const QString& name, double value, const QString& unit, const QString& baseline, double baselineValue,
    const QString& target, const QJsonValue& met);

// value / baseline, or 0 where there is no baseline to compare with.
double ratio(double value, double baseline);

double seconds(const QElapsedTimer& t);

// The middle value (the mean of the two middle ones for an even count);
// 0 for none.
double median(std::vector<double> values);

// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray sha256Of(const QString& path);

// The recorder simulator serving one recorder's stream, described as in a
// fleet file; ready to connect to when true. The fleet file must outlive
// the simulator.
bool startStreamSimulator(QProcess& sim, QTemporaryFile& fleet, const QString& recsim, const QJsonObject& recorder);

// Runs the event loop for the given time.
void runFor(double seconds);

// Runs the event loop until done() or timeoutMs; false on the timeout.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Drops debug and info messages, so that the libraries' lines do not drown
// the figures; warnings still go to standard error.
void quietDebugMessages();

// While it lives, what the libraries write to std::cout goes nowhere (not
// into memory, which would spoil memory figures), along with debug
// messages; standard output gets its own buffer back at the end.
class QuietLibraries
{
public:
    QuietLibraries();
    ~QuietLibraries();
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

private:
    std::streambuf* m_console;
};

} // namespace Bench

#endif
