// SPDX-License-Identifier: MIT
// The finder's command line, run as users run it. No display is needed
// for any of these, and in this test's own namespace no device answers.

#include "processrun.h"

#include <QProcess>
#include <QtTest>

namespace {

// Starts the built Vantor program with given arguments and checks its exit code, standard output
// and standard error. The tests get one row at a time from their _data slots and pass its
// arguments through runVantor(), which allows 20 seconds. Three outcomes are told apart:
// information exits with 0 and leaves standard error empty, a refusal exits above 0 and leaves
// standard output empty, and a listing that finds no device exits with 1 but still prints its
// header.
ProcessRun runVantor(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command-line path must not need a window system.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    // The environment is handed over when the process starts, so this has to come before start().
    p.setProcessEnvironment(env);
    p.start(ProcessRun::built("Vantor"), args);
    return ProcessRun::finish(p, 20000);
}

// --list prints exactly this line and --status adds a Status column at its end. The whole output
// is compared, so a renamed or moved column fails the tests.
const QString kHeader =
    QStringLiteral("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address");

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void informative_data();
    void informative();
    void refused_data();
    void refused();
    void listWithoutDevices_data();
    void listWithoutDevices();
};

void TestCli::informative_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // The newline ends the match at the full version: 2.0.10 would not pass. The version rows have
    // to change with the version number.
    QTest::newRow("--version") << QStringList {"--version"} << "Vantor 2.0.1\n";
    QTest::newRow("-v") << QStringList {"-v"} << "Vantor 2.0.1\n";
    QTest::newRow("--help") << QStringList {"--help"} << "Usage: Vantor";
    QTest::newRow("-h") << QStringList {"-h"} << "Usage: Vantor";
    // A listing would exit with 1 here, so exit code 0 also shows that the help took over.
    QTest::newRow("help wins over list") << QStringList {"--list", "--help"} << "Usage: Vantor";
}

void TestCli::informative()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ProcessRun r = runVantor(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(expected), qPrintable(r.out));
    // Only the help rows expect text starting with Usage. The help must state the same status 1
    // that listWithoutDevices() checks.
    if (expected.startsWith(QStringLiteral("Usage"))) {
        QVERIFY(r.out.contains(QStringLiteral("--wait SECONDS")));
        QVERIFY(r.out.contains(QStringLiteral("Exit status:\n  0  ")));
        QVERIFY(r.out.contains(QStringLiteral("  1  --list or --status: no device answered\n")));
    }
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

void TestCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown long") << QStringList {"--frobnicate"} << "Vantor: Unknown option '--frobnicate'.\n";
    QTest::newRow("unknown short") << QStringList {"-x"} << "Vantor: Unknown option '-x'.\n";
    QTest::newRow("unknown beside list") << QStringList {"--list", "--bogus"} << "Unknown option '--bogus'.";
    QTest::newRow("unknown with a value") << QStringList {"--list", "--bogus=3"} << "Unknown option '--bogus=3'.";
    // offscreen belongs to -platform and must not be taken for a stray argument, so the complaint
    // is about --bogus.
    QTest::newRow("unknown beside a window option")
        << QStringList {"-platform", "offscreen", "--list", "--bogus"} << "Unknown option '--bogus'.";
    QTest::newRow("stray argument") << QStringList {"devices"} << "unexpected argument 'devices'";
    QTest::newRow("wait without value") << QStringList {"--list", "--wait"} << "Missing value after '--wait'";
    QTest::newRow("wait not a number") << QStringList {"--list", "--wait", "soon"} << "--wait needs a number";
    QTest::newRow("wait negative") << QStringList {"--list", "--wait", "-1"} << "--wait needs a number";
    QTest::newRow("wait empty") << QStringList {"--list", "--wait", ""}
                                << "--wait needs a number of seconds from 0 to 3600, not ''";
    // Comparisons with nan are false, so a plain check for below 0 or above 3600 would let it
    // through.
    QTest::newRow("wait not a number at all") << QStringList {"--status", "--wait", "nan"} << "not 'nan'";
    QTest::newRow("wait infinite") << QStringList {"--list", "--wait", "inf"} << "not 'inf'";
    QTest::newRow("wait above an hour") << QStringList {"--list", "--wait", "3600.5"} << "from 0 to 3600";
    // 400 nines are beyond the largest double, about 1.8e308, so this covers a number that
    // overflows, not just one above the limit.
    QTest::newRow("wait overlong") << QStringList {"--list", "--wait", QString(400, '9')} << "from 0 to 3600";
    QTest::newRow("wait with a comma") << QStringList {"--list", "--wait", "1,5"} << "not '1,5'";
    // 0x10 would be 16, well inside the range, so it is the notation that is refused.
    QTest::newRow("wait in hex") << QStringList {"--list", "--wait", "0x10"} << "not '0x10'";
    QTest::newRow("empty argument") << QStringList {""} << "unexpected argument ''";
    QTest::newRow("wait alone") << QStringList {"--wait", "1"} << "--wait needs --list or --status";
    QTest::newRow("list and status") << QStringList {"--list", "--status"} << "cannot be combined";
}

void TestCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ProcessRun r = runVantor(args);
    QVERIFY(r.exitCode > 0);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Vantor --help")));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
}

void TestCli::listWithoutDevices_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // minMs is the --wait value in milliseconds: 0.3 seconds is 300.
    QTest::addColumn<int>("minMs");
    QTest::newRow("list") << QStringList {"--list", "--wait", "0.3"} << kHeader + "\n" << 300;
    QTest::newRow("status") << QStringList {"--status", "--wait", "0.3"} << kHeader + ",Status\n" << 300;
    QTest::newRow("wait zero") << QStringList {"--list", "--wait", "0"} << kHeader + "\n" << 0;
    // Qt's own options mean nothing without a window and are let through.
    QTest::newRow("window options beside list")
        << QStringList {"-platform", "offscreen", "--list", "--wait", "0", "-reverse"} << kHeader + "\n"
        << 0;
    QTest::newRow("window option beside status")
        << QStringList {"--status", "-style", "fusion", "--wait", "0"} << kHeader + ",Status\n"
        << 0;
}

void TestCli::listWithoutDevices()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QFETCH(int, minMs);
    const ProcessRun r = runVantor(args);
    // Nobody answered: a script must be able to tell.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, expected);
    // The lower bound shows that the program waited its full time although nobody answered. The
    // upper one leaves 5 seconds for everything else, so a 0.3 second wait must end before 5300
    // ms.
    QVERIFY(r.ms >= minMs);
    QVERIFY(r.ms < minMs + 5000);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
