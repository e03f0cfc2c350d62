// SPDX-License-Identifier: MIT
#include "nevdevicecontroller.h"
#include "pelftpdownloadrequest.h"
#include "peldiagnostics.h"
#include "pelipedit.h"
#include "pelipoctetedit.h"
#include "pelqtdiagnostics.h"
#include "pelwavfile.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

struct Message
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

QList<Message> g_messages;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages.append({type, QByteArray(context.category), text});
}

// Everything one call sends anywhere: the Qt log, and the bytes written
// to the process's standard output and standard error, at the descriptors,
// so that neither a stream nor a default handler can slip past. The test's
// own report is caught too until finish(), so compare after it.
class OutputCapture
{
public:
    OutputCapture()
    {
        g_messages.clear();
        m_oldHandler = qInstallMessageHandler(collect);
        redirect(STDOUT_FILENO, m_out, &m_savedOut);
        redirect(STDERR_FILENO, m_err, &m_savedErr);
    }
    ~OutputCapture() { finish(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::dup2(m_savedErr, STDERR_FILENO);
        ::close(m_savedOut);
        ::close(m_savedErr);
        qInstallMessageHandler(m_oldHandler);
    }
    QByteArray standardOutput() { return readAll(m_out); }
    QByteArray standardError() { return readAll(m_err); }

private:
    static void redirect(int fd, QTemporaryFile& file, int* saved)
    {
        std::fflush(nullptr);
        file.open();
        *saved = ::dup(fd);
        ::dup2(int(file.handle()), fd);
    }
    QByteArray readAll(QTemporaryFile& file)
    {
        finish();
        file.seek(0);
        return file.readAll();
    }

    QTemporaryFile m_out;
    QTemporaryFile m_err;
    int m_savedOut = -1;
    int m_savedErr = -1;
    QtMessageHandler m_oldHandler = nullptr;
    bool m_finished = false;
};

class SwitchState
{
public:
    explicit SwitchState(bool on)
        : m_was(PelDiagnostics::enabled())
    {
        PelDiagnostics::setEnabled(on);
    }
    ~SwitchState() { PelDiagnostics::setEnabled(m_was); }

private:
    bool m_was;
};

// One ordinary happening of each area that its classes report in a
// diagnostic line; none of them touches the network.
void provoke(const QString& area, const QString& folder)
{
    if (area == QLatin1String("ftp")) {
        // A local name that climbs out of its folder fails before connecting.
        const uint8_t loopback[] = {127, 0, 0, 1};
        PelFtpDownloadRequest request(PelNetHostInfo(PelIpAddr(loopback)), "a.wav", "/", folder, "../a.wav");
        request.startDownload();
    } else if (area == QLatin1String("discovery")) {
        PelIpEdit edit(nullptr);
        emit edit.findChildren<PelIpOctetEdit*>().first()->editingFinished();
    } else if (area == QLatin1String("wav")) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(folder + "/missing.wav"));
    } else if (area == QLatin1String("control")) {
        NevDeviceController controller;
        controller.openChannel(CHANNEL_CNC);
    }
}

} // namespace

class TestPelQtDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void oneSwitchForEveryArea_data();
    void oneSwitchForEveryArea();
    void nothingIsBuiltWhileOff();
    void aRuleQuietsItsAreaOnly_data();
    void aRuleQuietsItsAreaOnly();
};

void TestPelQtDiagnostics::oneSwitchForEveryArea_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("lines");

    // The folder stands for the test's temporary folder in the lines.
    QTest::newRow("ftp") << "ftp" << QStringList {"Starding download from 127.0.0.1"};
    QTest::newRow("discovery") << "discovery" << QStringList {"First octet edited!", "Editing finished"};
    QTest::newRow("wav") << "wav"
                         << QStringList {"PelWavMerger::readWavHeader: File couldn't be opened: %1/missing.wav"};
    QTest::newRow("control") << "control"
                             << QStringList {"NevDeviceController::openChannel: no device to open a channel to"};
}

void TestPelQtDiagnostics::oneSwitchForEveryArea()
{
    QFETCH(QString, area);
    QFETCH(QStringList, lines);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (QString& line : lines)
        line.replace("%1", folder.path());

    {
        SwitchState off(false);
        OutputCapture capture;
        provoke(area, folder.path());
        QCOMPARE(capture.standardOutput(), QByteArray());
        QCOMPARE(capture.standardError(), QByteArray());
        QCOMPARE(g_messages.size(), 0);
    }
    {
        SwitchState on(true);
        OutputCapture capture;
        provoke(area, folder.path());
        // The Qt classes' lines belong to the Qt log, never to standard output.
        QCOMPARE(capture.standardOutput(), QByteArray());
        QStringList texts;
        for (const Message& m : qAsConst(g_messages)) {
            texts << m.text;
            QCOMPARE(m.type, QtDebugMsg);
            QCOMPARE(m.category, QByteArray("vantor." + area.toLatin1()));
        }
        QCOMPARE(texts, lines);
    }
}

// A silent run must not pay for the text of the lines it drops.
void TestPelQtDiagnostics::nothingIsBuiltWhileOff()
{
    int built = 0;
    const auto text = [&built] {
        ++built;
        return QStringLiteral("line");
    };
    {
        SwitchState off(false);
        OutputCapture capture;
        pelCDebug(wav) << text();
        capture.finish();
        QCOMPARE(built, 0);
    }
    {
        SwitchState on(true);
        OutputCapture capture;
        pelCDebug(wav) << text();
        capture.finish();
        QCOMPARE(built, 1);
        QCOMPARE(g_messages.size(), 1);
    }
}

void TestPelQtDiagnostics::aRuleQuietsItsAreaOnly_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("area");
    QTest::addColumn<bool>("heard");
    QTest::newRow("its own area") << "vantor.ftp.debug=false"
                                  << "ftp" << false;
    QTest::newRow("another area") << "vantor.ftp.debug=false"
                                  << "wav" << true;
    QTest::newRow("every area") << "vantor.*.debug=false"
                                << "control" << false;
}

// With the switch on, the usual logging rules still pick what is shown.
void TestPelQtDiagnostics::aRuleQuietsItsAreaOnly()
{
    QFETCH(QString, rules);
    QFETCH(QString, area);
    QFETCH(bool, heard);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SwitchState on(true);
    QLoggingCategory::setFilterRules(rules);
    int messages = 0;
    {
        OutputCapture capture;
        provoke(area, folder.path());
        messages = g_messages.size();
    }
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(messages > 0, heard);
}

QTEST_MAIN(TestPelQtDiagnostics)
#include "tst_pelqtdiagnostics.moc"
