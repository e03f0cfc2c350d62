// SPDX-License-Identifier: MIT
// What vantorctl does with a bad command line: a clear line on standard
// error, the usage status (or the file status for a missing folder), and
// nothing else: no connection to the recorder's ports, no file written.

#include "processrun.h"
#include "vantorctljson.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds the client one faulty command line per table row and checks the message, the exit status
// and the absence of side effects. For each row the test itself listens on the recorder's two
// ports and offers a fresh empty folder, so a connection or a file left behind can be noticed. The
// address is loopback so that a client which wrongly went ahead would reach those listeners. A
// second test compares the commands whose help mentions --json with the ones that have documented
// fields.
const QString kRecorder = QStringLiteral("127.0.0.1");

// Gives a complete merge command with some values swapped, so that a row has just one thing wrong.
// The argument is a flat list of option and new value in turn: merge({"--length", "0"}) changes
// the 10 to 0 and leaves the rest alone.
QStringList merge(const QStringList& extra)
{
    QStringList args {"merge", "--out", "%OUT%", "--channels", "1,2", "--from", "2020-01-01T00:00:00", "--to",
        "2020-01-02T00:00:00", "--length", "10", "a.wav"};
    // Steps by pairs; the bound keeps a last name without a value from being read past the end.
    for (int i = 0; i + 1 < extra.size(); i += 2) {
        const int at = args.indexOf(extra[i]);
        // An option that isn't in the basic command is passed over, not added. A row that
        // misspells one would therefore run the unchanged command.
        if (at >= 0)
            args[at + 1] = extra[i + 1];
    }
    return args;
}

} // namespace

// The rows share no state: refused() makes its own listeners, folder and process each time, so
// rows can be added or moved freely.
class TestVantorctlArgs : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void everyJsonCommandOnTheManualPage();
};

// Each row is a command line, the status expected and a telling part of the message. %OUT% stands
// for a folder that exists only once refused() runs, and is filled in there.
void TestVantorctlArgs::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Three hundred nines are more than any built-in integer can hold, so a parser that wraps
    // around or ignores overflow would be caught.
    const QString overlong(300, '9');

    // The option is the last word, so there is no value to read after it; the next row has a value
    // that is empty.
    QTest::newRow("timeout without value")
        << QStringList {"--timeout"} << 1 << "--timeout needs a number of milliseconds";
    QTest::newRow("timeout empty") << QStringList {"--timeout", "", "info", kRecorder} << 1
                                   << "--timeout takes a positive number";
    QTest::newRow("timeout negative") << QStringList {"--timeout", "-5", "info", kRecorder} << 1
                                      << "--timeout takes a positive";
    // Zero is refused like a negative number and doesn't mean "no limit".
    QTest::newRow("timeout zero") << QStringList {"--timeout", "0", "info", kRecorder} << 1
                                  << "--timeout takes a positive";
    QTest::newRow("timeout not a number")
        << QStringList {"--timeout", "soon", "info", kRecorder} << 1 << "--timeout takes";
    QTest::newRow("timeout overlong") << QStringList {"--timeout", overlong, "info", kRecorder} << 1
                                      << "--timeout takes";
    QTest::newRow("unknown option") << QStringList {"--fast", "info", kRecorder} << 1 << "unknown option --fast";
    QTest::newRow("unknown command") << QStringList {"reboot", kRecorder} << 1 << "unknown command \"reboot\"";

    // The message ends in the empty address itself, which is why nothing follows the colon.
    QTest::newRow("address empty") << QStringList {"info", ""} << 1 << "not an IPv4 address: ";
    // 256 is one more than a part of an IPv4 address can be.
    QTest::newRow("address out of range")
        << QStringList {"info", "127.0.0.256"} << 1 << "not an IPv4 address: 127.0.0.256";
    // The leading minus doesn't make this an unknown option: the word is taken as the address and
    // refused as one.
    QTest::newRow("address negative") << QStringList {"settings", "-1.0.0.1"} << 1 << "not an IPv4 address: -1.0.0.1";
    QTest::newRow("address overlong") << QStringList {"info", overlong} << 1 << "not an IPv4 address";
    QTest::newRow("address a name") << QStringList {"info", "localhost"} << 1 << "not an IPv4 address: localhost";
    // The system's parser would read 0177 as octal and reach 127.0.0.1.
    QTest::newRow("address with leading zeros") << QStringList {"info", "0177.0.0.1"} << 1 << "without leading zeros";
    QTest::newRow("address of nobody") << QStringList {"info", "0.0.0.0"} << 1
                                       << "0.0.0.0 cannot be a recorder's address";
    // Broadcast is refused by the same rule, here through another command, so the check can't
    // belong to info alone.
    QTest::newRow("broadcast address") << QStringList {"time", "255.255.255.255"} << 1
                                       << "cannot be a recorder's address";
    // Surplus words are an error and not ignored; the answer is the usage of that command.
    QTest::newRow("one argument too many")
        << QStringList {"info", kRecorder, "now"} << 1 << "usage: vantorctl info ADDRESS";

    // An empty argument is not the same as leaving SECONDS out, which would set the present time.
    QTest::newRow("time empty") << QStringList {"time", kRecorder, ""} << 1
                                << "expected seconds since 1970, 0 to 2147483647";
    QTest::newRow("time negative") << QStringList {"time", kRecorder, "-5"} << 1 << "expected seconds since 1970";
    // One past 2147483647, the upper end named in the message.
    QTest::newRow("time past 32 bits") << QStringList {"time", kRecorder, "2147483648"} << 1
                                       << "expected seconds since 1970";
    QTest::newRow("time not a number") << QStringList {"time", kRecorder, "noon"} << 1 << "bad time \"noon\"";

    // Nothing after the equals sign is a bad value, not a zero.
    QTest::newRow("setting empty") << QStringList {"set", kRecorder, "wav_gain="} << 1 << "bad value \"\" for wav_gain";
    QTest::newRow("setting negative") << QStringList {"set", kRecorder, "wav_sample_rate=-1"} << 1
                                      << "expected unsigned 32-bit number";
    // This setting is signed, so its limit is 2147483647, and the message names another type than
    // it does for wav_sample_rate.
    QTest::newRow("setting out of range")
        << QStringList {"set", kRecorder, "log_start_time=2147483648"} << 1 << "expected signed 32-bit number";
    QTest::newRow("setting overlong") << QStringList {"set", kRecorder, "wav_sample_rate=" + overlong} << 1
                                      << "bad value";
    QTest::newRow("setting not a number")
        << QStringList {"set", kRecorder, "wav_sample_rate=fast"} << 1 << "bad value \"fast\"";
    // Three modes exist, 0 to 2, so 3 is the first number refused. The message lists the words as
    // well.
    QTest::newRow("log mode out of range")
        << QStringList {"set", kRecorder, "wav_log_mode=3"} << 1 << "expected off, on, epoch, or 0 to 2";
    // Serial numbers end at 65535, so 65536 is the nearest value that must fail.
    QTest::newRow("serial list out of range") << QStringList {"set", kRecorder, "hci_device_list=1,65536"} << 1
                                              << "expected serial numbers separated by commas";
    // There is an equals sign here, but no name before it, which gets the same answer as a missing
    // sign.
    QTest::newRow("setting without name") << QStringList {"set", kRecorder, "=5"} << 1 << "expected NAME=VALUE";
    QTest::newRow("setting unknown") << QStringList {"set", kRecorder, "volume=11"} << 1
                                     << "unknown job setting \"volume\"";
    // The setting is valid, so the address is the only reason left to refuse.
    QTest::newRow("setting to nobody") << QStringList {"set", "0.0.0.0", "wav_gain=1"} << 1
                                       << "cannot be a recorder's address";

    QTest::newRow("hub serial empty") << QStringList {"hub", ""} << 1 << "\"\" is not a serial number";
    QTest::newRow("hub serial negative") << QStringList {"hub", "-1"} << 1 << "\"-1\" is not a serial number";
    // Zero is refused and so is 65536 in the next row, which puts the two ends of the range just
    // inside them.
    QTest::newRow("hub serial zero") << QStringList {"hub", "0"} << 1 << "is not a serial number";
    QTest::newRow("hub serial out of range") << QStringList {"hub", "65536"} << 1 << "is not a serial number";
    QTest::newRow("hub serial overlong") << QStringList {"hub", overlong} << 1 << "is not a serial number";

    QTest::newRow("array empty") << QStringList {"array", ""} << 1 << "is not a comma-separated list";
    // Two entries, but just one recorder: repeated serials are refused and not merged into one.
    QTest::newRow("array serial twice") << QStringList {"array", "7,7"} << 1 << "distinct serial numbers";
    // The upper limit follows from counting milliseconds in a 32-bit int: 2147483 s are 2147483000
    // ms, which fits below 2147483647, while 2147484 s would be 2147484000 ms.
    QTest::newRow("array seconds zero") << QStringList {"array", "7,8", "0"} << 1
                                        << "SECONDS must be a whole number from 1 to 2147483";
    QTest::newRow("array seconds negative")
        << QStringList {"array", "7,8", "-3"} << 1 << "SECONDS must be a whole number";
    // One more than the milliseconds an int holds.
    QTest::newRow("array seconds out of range")
        << QStringList {"array", "7,8", "2147484"} << 1 << "SECONDS must be a whole number";
    // The word after the serials may be SECONDS or a setting. The equals sign makes this one a
    // setting, so the message is about the value and not about seconds.
    QTest::newRow("array setting bad") << QStringList {"array", "7,8", "wav_gain=loud"} << 1 << "bad value \"loud\"";

    // The start of a valid log command, to which the rows below append one bad option.
    const QStringList log {"log", kRecorder, "--out", "%OUT%"};
    QTest::newRow("log length empty") << log + QStringList {"--length", ""} << 1 << "--length takes a positive number";
    QTest::newRow("log length negative") << log + QStringList {"--length", "-1"} << 1
                                         << "--length takes a positive number";
    QTest::newRow("log length overlong") << log + QStringList {"--length", overlong} << 1
                                         << "--length takes a positive";
    QTest::newRow("log length not a number")
        << log + QStringList {"--length", "long"} << 1 << "--length takes a positive";
    // For log an empty folder name counts as none given, and the message asks for the option.
    QTest::newRow("log folder empty") << QStringList {"log", kRecorder, "--out", ""} << 1 << "--out DIR is needed";
    // A well-formed command whose folder isn't there, hence the file status 4 and not 1. The
    // folder must not be created either: the check at the end of refused() expects the outer one
    // to stay empty.
    QTest::newRow("log folder missing") << QStringList {"log", kRecorder, "--out", "%OUT%/missing"} << 4
                                        << "does not exist";
    QTest::newRow("log prefix empty") << log + QStringList {"--prefix", ""} << 1 << "--prefix may not be empty";
    // 236 letters are one more than the 235 bytes allowed.
    QTest::newRow("log prefix overlong") << log + QStringList {"--prefix", QString(236, 'p')} << 1
                                         << "--prefix is too long: at most 235 bytes";
    // With a slash in it, the prefix could lead out of the folder given by --out.
    QTest::newRow("log prefix a path") << log + QStringList {"--prefix", "../x"} << 1 << "may not contain \"/\"";
    QTest::newRow("log from nobody") << QStringList {"log", "0.0.0.0", "--out", "%OUT%"} << 1
                                     << "cannot be a recorder's";
    QTest::newRow("log option without value") << QStringList {"log", kRecorder, "--out"} << 1 << "--out needs a value";

    // An empty value is no value: never taken as leaving the default.
    const QStringList fetch {"fetch", kRecorder, "--out", "%OUT%", "REC1_20200101_000000.wav"};
    // An empty value and one out of range get different messages; the next row has the second
    // kind.
    QTest::newRow("fetch parallel empty") << fetch + QStringList {"--parallel", ""} << 1 << "--parallel needs a value";
    QTest::newRow("fetch parallel zero") << fetch + QStringList {"--parallel", "0"} << 1 << "--parallel takes 1 to 16";
    // The first number above the limit of 16.
    QTest::newRow("fetch parallel too many")
        << fetch + QStringList {"--parallel", "17"} << 1 << "--parallel takes 1 to 16";
    QTest::newRow("fetch port empty") << fetch + QStringList {"--port", ""} << 1 << "--port needs a value";
    QTest::newRow("fetch port zero") << fetch + QStringList {"--port", "0"} << 1 << "--port takes 1 to 65535";
    // The first number above the highest TCP port, 65535.
    QTest::newRow("fetch port out of range")
        << fetch + QStringList {"--port", "65536"} << 1 << "--port takes 1 to 65535";
    QTest::newRow("fetch deadline empty") << fetch + QStringList {"--deadline", ""} << 1 << "--deadline needs a value";
    QTest::newRow("fetch deadline negative")
        << fetch + QStringList {"--deadline", "-1"} << 1 << "--deadline takes whole seconds";
    QTest::newRow("fetch deadline out of range")
        << fetch + QStringList {"--deadline", "2000001"} << 1 << "--deadline takes whole seconds";
    // The same mistake as in the log row above, but fetch words it as a missing value.
    QTest::newRow("fetch folder empty") << QStringList {"fetch", kRecorder, "--out", "", "a.wav"} << 1
                                        << "--out needs a value";
    QTest::newRow("fetch from empty") << fetch + QStringList {"--from", "", "--to", "2020-01-01T00:00:00"} << 1
                                      << "--from needs a value";
    // Valid up to here, with both times given, so the option appended by a row is the only fault.
    const QStringList files {"files", kRecorder, "--from", "2020-01-01T00:00:00", "--to", "2020-01-02T00:00:00"};
    QTest::newRow("files port empty") << files + QStringList {"--port", ""} << 1 << "--port needs a value";
    QTest::newRow("files port not a number") << files + QStringList {"--port", "ftp"} << 1 << "--port takes 1 to 65535";
    QTest::newRow("files deadline empty") << files + QStringList {"--deadline", ""} << 1 << "--deadline needs a value";
    QTest::newRow("files to empty") << QStringList {"files", kRecorder, "--from", "2020-01-01T00:00:00", "--to", ""}
                                    << 1 << "--to needs a value";
    QTest::newRow("stream seconds empty")
        << QStringList {"stream", kRecorder, "--seconds", ""} << 1 << "--seconds takes a positive number";
    QTest::newRow("log silence empty") << log + QStringList {"--silence", ""} << 1 << "--silence takes a positive";
    QTest::newRow("merge length empty") << merge({"--length", ""}) << 1 << "--length needs a value";
    QTest::newRow("merge channels empty") << merge({"--channels", ""}) << 1 << "--channels needs a value";

    // An empty file name has the file status 4, as a missing folder has, while the empty input
    // file of merge further down has status 1.
    QTest::newRow("wavinfo empty name") << QStringList {"wavinfo", ""} << 4 << "wavinfo: an empty file name";
    // Only the faulty entry is quoted, not the whole list; the valid 1 before it doesn't help.
    QTest::newRow("merge serial bad") << merge({"--channels", "1,-2"}) << 1 << "bad serial number \"-2\"";
    QTest::newRow("merge serial out of range") << merge({"--channels", "65536"}) << 1 << "bad serial number \"65536\"";
    // The gap between the two commas counts as an entry of its own, with an empty text, and isn't
    // skipped.
    QTest::newRow("merge serial empty") << merge({"--channels", "1,,2"}) << 1 << "bad serial number \"\"";
    QTest::newRow("merge length zero") << merge({"--length", "0"}) << 1 << "--length takes whole minutes, 1 to 1440";
    // 1440 minutes are a full day, the longest length allowed; 1441 is the first one refused.
    QTest::newRow("merge length out of range") << merge({"--length", "1441"}) << 1 << "1 to 1440";
    QTest::newRow("merge time empty") << merge({"--from", ""}) << 1 << "--from needs a value";
    // 2020 was a leap year, but February still ended on the 29th. The date is refused, not carried
    // over into March.
    QTest::newRow("merge time impossible") << merge({"--from", "2020-02-30T00:00:00"}) << 1 << "bad --from time";
    // The basic command starts at 2020-01-01, so this end lies a day before it. Both times are
    // valid on their own.
    QTest::newRow("merge times swapped") << merge({"--to", "2019-12-31T00:00:00"}) << 1 << "--to is before --from";
    // The first 11 words run from merge to the value of --length, which leaves out a.wav; the
    // empty name takes its place.
    QTest::newRow("merge file empty") << merge({"--length", "10"}).mid(0, 11) + QStringList {""} << 1
                                      << "an empty input file name";
}

void TestVantorctlArgs::refused()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);

    // The recorder's command and stream ports on every local address: any
    // connection the client makes shows here.
    QTcpServer control, stream;
    // The port must be free: if another program holds it, the test fails here, before the client
    // is started. Both listeners have to be up before then, or an early connection would go
    // unnoticed.
    QVERIFY(control.listen(QHostAddress::AnyIPv4, 50000));
    QVERIFY(stream.listen(QHostAddress::AnyIPv4, 51678));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Replaces the mark inside longer words too, so "%OUT%/missing" becomes a path below the new
    // folder. The fetched list is a local variable, so the row itself stays unchanged.
    args.replaceInStrings(QStringLiteral("%OUT%"), out.path());

    QProcess p;
    // Started directly with an argument list and no shell in between, so empty arguments reach the
    // client as they are. If VANTOR_BIN_DIR isn't set, the path becomes /vantorctl and the wait
    // below fails.
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + QStringLiteral("/vantorctl"), args);
    QVERIFY(p.waitForFinished(15000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QVERIFY2(err.startsWith(QStringLiteral("vantorctl: ")) && err.contains(message), qPrintable(err));
    // The reason, perhaps the usage (fetch's takes three lines).
    QVERIFY2(err.count('\n') <= 4, qPrintable(err));
    // Compared as bytes, so even a lone line break on standard output fails the row.
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    // No waiting is needed: the client has already ended, and the system completes connections to
    // a listening socket before the test accepts them. One that was made is already in the queue.
    QVERIFY(!control.waitForNewConnection(0) && !stream.waitForNewConnection(0));
    // Folders count as well as files, so an empty folder left behind also fails the row.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A command that takes --json has its fields in the help's JSON section
// (which the manual page is made from), and the section names no other.
void TestVantorctlArgs::everyJsonCommandOnTheManualPage()
{
    // Only standard output is kept, so a client that fails to print its help gives an empty text
    // here, and the check for "files" further down fails.
    auto help = [](const QStringList& args) { return ProcessRun::of(ProcessRun::built("vantorctl"), args, 15000).out; };
    const QString all = help({"--help"});
    // Cuts out the list of commands: what follows the heading, up to the first blank line.
    const QString commands = all.section("\nCommands:\n", 1).section("\n\n", 0, 0);
    QStringList withJson;
    for (const QString& line : commands.split('\n')) {
        // Exactly two spaces and then a small letter mark the line of a command; a continuation
        // line that is indented further doesn't match.
        const QRegularExpressionMatch m = QRegularExpression("^  ([a-z]+)( |$)").match(line);
        // Asks each command for its own help and looks only at the first line, the usage. A
        // mention of --json further down doesn't count.
        if (m.hasMatch() && help({m.captured(1), "--help"}).section('\n', 0, 0).contains("--json"))
            withJson << m.captured(1);
    }
    // Guards against an empty result: if the layout of the help changed and no command were found,
    // the comparison below would have nothing to compare.
    QVERIFY2(withJson.contains("files"), qPrintable(all));
    QStringList documented = VantorctlJson::commands();
    withJson.sort();
    documented.sort();
    // Both lists are sorted first, so only their contents matter. Equality works in both
    // directions: a command without documented fields fails, and so do fields for a command that
    // doesn't take --json.
    QCOMPARE(documented, withJson);
}

// Needs no display, since this main creates only a QCoreApplication, which is enough for the
// processes and sockets used here.
QTEST_GUILESS_MAIN(TestVantorctlArgs)
#include "tst_vantorctlargs.moc"
