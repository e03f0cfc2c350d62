// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctllogrecorder.h"
#include "ctlsession.h"
#include "ctlwavrun.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Records the live streams of one or more recorders into WAV files and shows their state while it
// runs. Each address gets its own CtlLogRecorder, and all of them share one set of options and one
// event loop. Their signals drive a StatusBoard, which keeps status lines and other messages from
// overwriting each other on a terminal. The loop ends when the last recorder is done, and a
// summary for each recorder follows.
const char* const kUsage = "ADDRESS... --out DIR [--length SECONDS] [--prefix TEXT] [--silence SECONDS] [--once]";
const int kMaxPrefixBytes = 235;
// A terminal gets the status lines redrawn at most this often.
const int kRedrawMs = 200;

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: log: " << why << "\n"
             << "vantorctl: usage: vantorctl log " << kUsage << Qt::endl;
    return CTL_USAGE;
}

// The status lines of all recorders: on a terminal one line each, redrawn
// in place; otherwise a line whenever one changes.
class StatusBoard
{
public:
    // The terminal test looks at the process's standard output, whatever stream is passed in. The
    // vector is held by reference, so it has to outlive the board.
    StatusBoard(QTextStream& out, const std::vector<std::unique_ptr<CtlLogRecorder>>& recorders)
        : m_out(out)
        , m_recorders(recorders)
        , m_tty(isatty(fileno(stdout)))
    {
        m_redraw.setSingleShot(true);
        m_redraw.setInterval(kRedrawMs);
        QObject::connect(&m_redraw, &QTimer::timeout, [this] { draw(); });
    }

    QString line(const CtlLogRecorder& r) const
    {
        return m_recorders.size() == 1 ? r.status() : r.address() + QStringLiteral(": ") + r.status();
    }

    void changed(const CtlLogRecorder& r)
    {
        // The first change starts the timer and later ones join the same redraw, since draw()
        // reads the status of each recorder when it runs. Changes at 0, 50 and 150 ms thus give
        // one redraw at 200 ms. Restarting the timer on each change would let a steady flow of
        // changes put off the redraw without end.
        if (m_tty) {
            if (!m_redraw.isActive())
                m_redraw.start();
            return;
        }
        // The waiting line of a single recorder comes as progress already.
        if (m_recorders.size() > 1 || r.status().startsWith(QLatin1String("Current File: "))) {
            m_out << line(r) << "\n";
            m_out.flush();
        }
    }

    // Before a line of its own: what was drawn stays, the board goes below.
    void interrupt()
    {
        if (m_tty && m_shown > 0) {
            // A single status line is drawn without a newline, so the cursor still stands on it.
            // With several recorders the cursor is already below the board.
            if (m_recorders.size() == 1)
                m_out << "\n";
            m_out.flush();
            // With nothing counted as shown, the next draw() starts at the cursor and does not
            // move up over the message printed in between.
            m_shown = 0;
        }
    }

    void draw()
    {
        if (!m_tty)
            return;
        if (m_recorders.size() == 1) {
            // The carriage return goes back to the start of the line, and the escape at the end
            // clears what a longer earlier text left behind.
            m_out << "\r" << line(*m_recorders.front()) << "\033[K";
            m_shown = 1;
        } else {
            // Moves up by the number of lines drawn last time. With three recorders the cursor
            // goes up three lines, and the three newlines written below bring it back to where it
            // was.
            if (m_shown > 0)
                m_out << "\033[" << m_shown << "A";
            for (const auto& r : m_recorders)
                m_out << "\r" << line(*r) << "\033[K\n";
            m_shown = int(m_recorders.size());
        }
        m_out.flush();
    }

private:
    QTextStream& m_out;
    const std::vector<std::unique_ptr<CtlLogRecorder>>& m_recorders;
    const bool m_tty;
    QTimer m_redraw;
    int m_shown = 0;
};

bool positiveSeconds(const QString& text, double* seconds)
{
    bool ok = false;
    *seconds = text.toDouble(&ok);
    // Accepts values above 0 up to a day. Not-a-number fails the first comparison, and the caller
    // must not use the stored value when this returns false.
    return ok && *seconds > 0 && *seconds <= 86400;
}

int runLog(CtlContext& ctx)
{
    QStringList addresses;
    QString outDir, prefix = QStringLiteral("WAV");
    int seconds = 60;
    double silence = 5;
    bool once = false;
    QStringList args = ctx.args;
    // Options and addresses may be mixed in any order. An option with a value takes the next word
    // as it is, even one that begins with dashes, and an option given again replaces the earlier
    // value.
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--once")) {
            once = true;
        } else if (a == QLatin1String("--out") || a == QLatin1String("--length") || a == QLatin1String("--prefix") ||
            a == QLatin1String("--silence")) {
            if (args.isEmpty())
                return usage(ctx, a + " needs a value");
            const QString v = args.takeFirst();
            if (a == QLatin1String("--out")) {
                outDir = v;
            } else if (a == QLatin1String("--prefix")) {
                prefix = v;
            } else if (a == QLatin1String("--silence")) {
                if (!positiveSeconds(v, &silence))
                    return usage(ctx, "--silence takes a positive number of seconds, at most 86400");
            } else {
                bool ok = false;
                seconds = v.toInt(&ok);
                if (!ok || seconds <= 0)
                    return usage(ctx, "--length takes a positive number of seconds");
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(ctx, "unknown option " + a);
        } else {
            addresses << a;
        }
    }
    if (addresses.isEmpty())
        return usage(ctx, "no ADDRESS");
    QSet<QString> seen;
    // The addresses are all checked before a recorder is made, so one bad or repeated address ends
    // the run before any recording begins.
    for (const QString& address : addresses) {
        PelIpAddr ip;
        QString why;
        if (!CtlSession::parseAddress(address, &ip, &why))
            return usage(ctx, why);
        if (seen.contains(address))
            return usage(ctx, address + " is given twice");
        seen.insert(address);
    }
    if (outDir.isEmpty())
        return usage(ctx, "--out DIR is needed");
    // The prefix becomes part of a file name inside DIR, nothing more.
    if (prefix.contains('/') || prefix.contains(QChar('\0')))
        return usage(ctx, "--prefix may not contain \"/\"");
    if (prefix.isEmpty())
        return usage(ctx, "--prefix may not be empty");
    // A file name holds at most 255 bytes; the date, time and ".wav" take 20.
    if (prefix.toUtf8().size() > kMaxPrefixBytes)
        return usage(ctx, QStringLiteral("--prefix is too long: at most %1 bytes").arg(kMaxPrefixBytes));
    if (!ctlWritableFolder(ctx, "log", outDir))
        return CTL_FILE;

    QTextStream& out = *ctx.out;
    QTextStream& err = *ctx.err;

    CtlLogRecorder::Options options;
    options.outDir = outDir;
    // With more than one address the recorders share DIR, so each is told to use a folder of its
    // own, named by serial.
    options.folderPerSerial = addresses.size() > 1;
    options.length = seconds;
    options.prefix = prefix;
    options.silenceSeconds = silence;
    options.once = once;
    // A recorder still starting up refuses its stream port for a while.
    options.waitForRecorder = true;
    options.connectTimeoutMs = ctx.timeoutMs;

    std::vector<std::unique_ptr<CtlLogRecorder>> recorders;
    for (const QString& address : addresses)
        recorders.emplace_back(new CtlLogRecorder(address, options));
    StatusBoard board(out, recorders);
    const bool several = recorders.size() > 1;

    QEventLoop loop;
    auto allDone = [&] {
        return std::all_of(recorders.begin(), recorders.end(), [](const auto& r) { return r->isDone(); });
    };
    for (const auto& rp : recorders) {
        CtlLogRecorder* r = rp.get();
        // The plain pointer r is captured by value. It belongs to one pass of the loop, and a
        // reference to it would dangle by the time the signal comes.
        QObject::connect(r, &CtlLogRecorder::statusChanged, [&board, r] { board.changed(*r); });
        QObject::connect(r, &CtlLogRecorder::progress, [&, r](const QString& text) {
            board.interrupt();
            out << (several ? r->address() + QStringLiteral(": ") : QString()) << text << Qt::endl;
        });
        QObject::connect(r, &CtlLogRecorder::problem, [&](const QString& text) {
            board.interrupt();
            // Flushing the output first keeps the two streams in order when both go to the same
            // terminal.
            out.flush();
            err << "vantorctl: log: " << text << Qt::endl;
        });
        QObject::connect(r, &CtlLogRecorder::finished, &loop, [&] {
            if (allDone())
                loop.quit();
        });
    }
    // Only asks the recorders to stop. The loop still ends through their finished signals, so each
    // can complete its work first.
    CtlInterrupt interrupt([&] {
        for (const auto& r : recorders)
            r->stop();
    });

    for (const auto& r : recorders)
        r->start();
    // A recorder may already be done when start() returns. A quit() before exec() has no effect,
    // so entering the loop then would wait for a signal that has already passed.
    if (!allDone())
        loop.exec();
    // A redraw may still be pending when the loop ends, so the final state is drawn here. The
    // interrupt() after it puts the summary below the board.
    board.draw();
    board.interrupt();

    int status = CTL_OK;
    for (const auto& r : recorders) {
        // The highest exit code among the recorders becomes that of the whole run, so one success
        // does not hide another recorder's failure.
        status = std::max(status, r->exitCode());
        const QString who = several ? r->address() + QStringLiteral(": ") : QString();
        if (r->gapCount() > 0)
            out << who << "Data missed: " << r->gapCount() << (r->gapCount() == 1 ? " gap, " : " gaps, ")
                << QString::number(r->gapSeconds(), 'f', 1) << " s in all" << Qt::endl;
        const QString last = r->lastFile();
        if (!last.isEmpty())
            out << who << "Last file: " << QFileInfo(last).fileName() << " ("
                << QString::fromStdString(secondsToLenStr(int(r->lastFileSeconds()))) << ") in " << r->folder()
                << Qt::endl;
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(log, kUsage,
    "record recorders' live streams into WAV files of at most --length seconds each "
    "(default 60), with several recorders each into DIR/SERIAL; a stream that drops or brings "
    "no data for --silence seconds (default 5) is closed and connected again (after 1 s, "
    "doubling to 30 s) unless --once, as is a recorder that cannot be reached at the start; "
    "no data at all gives status 2; Ctrl-C, TERM or HUP stops",
    runLog);
