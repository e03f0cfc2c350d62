// SPDX-License-Identifier: MIT
// The command-line client end to end: every subcommand against simulated
// recorders on loopback, and every failure it must explain.

#include "processrun.h"
#include "recsimrunner.h"
#include "vantorctljson.h"

#include "nevjobtagregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {

ProcessRun vantorctl(const QStringList& args)
{
    return ProcessRun::of(ProcessRun::built("vantorctl"), args, 20000);
}

} // namespace

class TestVantorCtl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Called by Qt Test after the last test function, so the simulators outlive the single tests
    // and no test may stop them itself.
    void cleanupTestCase() { m_sim.stop(); }
    void info();
    void jsonForScripts();
    void settingsAndSet();
    void time();
    void notKept_data();
    void notKept();
    void outcomes_data();
    void outcomes();
    void failures_data();
    void failures();
    void helpListsCommandsAndTags();
    void verboseKeepsResultsClean_data();
    void verboseKeepsResultsClean();

private:
    RecSimRunner m_sim;
};

void TestVantorCtl::initTestCase()
{
    // The well-behaved recorder, with a value for each field that info prints. Negative numbers
    // for sensitivity, temperature and spec_ref show whether the sign survives the trip. The key
    // enqSections given here comes back from the client as enqVersion.
    m_sim.addRecorder({{"serial", 3001}, {"type", 5}, {"ip", "127.0.0.41"}, {"firmwareVer", "3.1.0"},
        {"buildDate", "Feb 02 2025 08:30"}, {"status", 4}, {"enqSections", 5}, {"sensitivity", -171},
        {"temperature", -3}, {"humidity", 61}, {"battStat", 2}, {"battPercent", 77}, {"hardwareRev", 9},
        {"linkType", 3}, {"firmwareRel", "3.1"}, {"modelString", "HF deep 200"},
        {"jobSettings",
            QJsonObject {
                {"spec_ref", -20}, {"wav_gain", 6}, {"wav_log_mode", 1}, {"hci_device_list", QJsonArray {7, 8, 9}}}}});
    // Rejects any job setup. The failure rows use it for set and for settings alike, since reading
    // the settings is answered with the same rejection.
    m_sim.addRecorder({{"serial", 3002}, {"type", 8}, {"ip", "127.0.0.42"}, {"jobSetupReject", true}});
    // Leaves the enquiry unanswered, which is how the "no answer" row gets its timeout.
    m_sim.addRecorder({{"serial", 3003}, {"type", 7}, {"ip", "127.0.0.43"}, {"controlAnswer", false}});
    // Strings a terminal would act on, and Latin-1 bytes that are not UTF-8.
    m_sim.addRecorder({{"serial", 3004}, {"type", 5}, {"ip", "127.0.0.44"}, {"firmwareVer", "\u001b[2J"},
        {"buildDate", "Jan\u009b31m 2025\r\n"}, {"firmwareRel", "caf\u00e9"},
        {"modelString", "\u001b]0;PWNED\u0007\u001b[31mred"}, {"jobSettings", QJsonObject {}}});
    // Firmware that stores other than it is asked, and says so only in
    // its answer.
    m_sim.addRecorder({{"serial", 3005}, {"type", 5}, {"ip", "127.0.0.45"},
        {"jobSetupKeep", QJsonObject {{"wav_sample_rate", 64000}}}, {"jobSetupDrop", QJsonArray {"wav_gain"}}});
    m_sim.addRecorder({{"serial", 3006}, {"type", 5}, {"ip", "127.0.0.46"}, {"jobSetupDrop", "all"}});
    // Its clock lands 3600 s away from what it is sent: 1700000000 is reported back as 1700003600.
    m_sim.addRecorder({{"serial", 3007}, {"type", 5}, {"ip", "127.0.0.47"}, {"clockOffset", 3600}});
    // The UTF-8 of a right-to-left override, an isolate and a mark, byte by
    // byte: text shown after them would be turned around.
    m_sim.addRecorder({{"serial", 3008}, {"type", 5}, {"ip", "127.0.0.48"}, {"firmwareVer", "1\u00e2\u0080\u008f2"},
        {"modelString", "HF\u00e2\u0080\u00aeevil\u00e2\u0081\u00a6"}});
    // A failed check in initTestCase() makes Qt Test skip the test functions, so a simulator that
    // can't start gives one clear reason and not a row of refused connections.
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString()));
}

void TestVantorCtl::info()
{
    const ProcessRun r = vantorctl({"info", "127.0.0.41"});
    // QCOMPARE leaves the function at the first mismatch. With standard error compared first, a
    // failing run reports the client's own message and not just a differing status.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // The whole text is compared, so the order of the fields, their spelling and any added line
    // are fixed by this test. A new field in the client's output has to be added here too.
    QCOMPARE(r.out,
        QString("serial: 3001\n"
                "devType: 5 (Hydrel HF)\n"
                "firmwareVer: 3.1.0\n"
                "buildDate: Feb 02 2025 08:30\n"
                "status: 4\n"
                "enqVersion: 5\n"
                "sensitivity: -171\n"
                "temperature: -3\n"
                "humidity: 61\n"
                "battStat: 2\n"
                "battPercent: 77\n"
                "hardwareRev: 9\n"
                "linkType: 3\n"
                "firmwareRel: 3.1\n"
                "modelString: HF deep 200\n"));
}

void TestVantorCtl::jsonForScripts()
{
    // Read as a script reads it: by a JSON reader that is not ours, which
    // prints what it decoded in Python's own notation.
    const auto decoded = [](const QStringList& args) {
        const ProcessRun r = vantorctl(args);
        // QCOMPARE and QVERIFY return without a value on failure and so can't be used in a lambda
        // that returns a string. The failure is returned as text, which then shows up in the
        // caller's comparison.
        if (r.exitCode != 0 || !r.err.isEmpty())
            return QStringLiteral("vantorctl failed: ") + r.err;
        QProcess python;
        // Sorting the items makes the result independent of the order in which the client writes
        // its fields. Printing a list shows each value in Python's repr form, so the number 77
        // can't pass for the string '77', and control characters appear as visible escapes.
        python.start("python3",
            {"-c",
                "import json, sys\n"
                "d = json.loads(sys.stdin.read())\n"
                "print(sorted(d.items()))\n"});
        // The script reads to the end of its input, so the write channel has to be closed after
        // this. Left open, Python would wait for more until the 20 s limit below ran out.
        python.write(r.out.toUtf8());
        python.closeWriteChannel();
        python.waitForFinished(20000);
        // Nothing from the peer reaches the terminal as a control character.
        if (r.out.contains(QRegularExpression("[\\x00-\\x09\\x0b-\\x1f\\x7f-\\x9f\\x{200e}\\x{200f}\\x{202a}-\\x{202e}"
                                              "\\x{2066}-\\x{2069}]")))
            return QStringLiteral("raw control character in ") + r.out;
        // Trimming drops the line end that print adds. If python3 doesn't start, this is an empty
        // string and the comparisons in the callers fail.
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    };
    // The type name is a field of its own in JSON, typeName, where the plain output puts it in
    // brackets after devType. The names stand in alphabetical order here because of the sorting,
    // not because the client writes them so.
    QCOMPARE(decoded({"info", "--json", "127.0.0.41"}),
        QString("[('battPercent', 77), ('battStat', 2), ('buildDate', 'Feb 02 2025 08:30'), ('devType', 5), "
                "('enqVersion', 5), ('firmwareRel', '3.1'), ('firmwareVer', '3.1.0'), ('hardwareRev', 9), "
                "('humidity', 61), ('linkType', 3), ('modelString', 'HF deep 200'), ('sensitivity', -171), "
                "('serial', 3001), ('status', 4), ('temperature', -3), ('typeName', 'Hydrel HF')]"));
    // JSON keeps the raw values: the device list is an array of numbers, and wav_log_mode is a
    // bare 1 without the "(Logging On)" of the plain output. The option is also given after the
    // address here, and before it in the info calls, so both places must work.
    QCOMPARE(decoded({"settings", "127.0.0.41", "--json"}),
        QString("[('hci_device_list', [7, 8, 9]), ('spec_ref', -20), ('wav_gain', 6), ('wav_log_mode', 1)]"));
    // A hostile recorder's text arrives whole, escaped by JSON's own rules.
    const QString hostile = decoded({"info", "--json", "127.0.0.44"});
    // The doubled backslashes stand for the text Python prints for an escape character, not for
    // the character itself. The value decoded from JSON does hold the real character.
    QVERIFY2(hostile.contains("('modelString', '\\x1b]0;PWNED\\x07\\x1b[31mred')"), qPrintable(hostile));
    QVERIFY2(hostile.contains("('firmwareVer', '\\x1b[2J')"), qPrintable(hostile));
    // Marks that would turn the line around reach the script whole, as
    // JSON escapes, and the terminal not at all.
    const QString marks = decoded({"info", "--json", "127.0.0.48"});
    QVERIFY2(marks.contains("('modelString', 'HF\\u202eevil\\u2066')"), qPrintable(marks));
    // Likewise E2 80 8F is U+200F, here between two ordinary digits that must stay in place.
    QVERIFY2(marks.contains("('firmwareVer', '1\\u200f2')"), qPrintable(marks));
    // Every field printed is on the manual page.
    for (const char* command : {"info", "settings"})
        QCOMPARE(VantorctlJson::undocumented(command, vantorctl({command, "--json", "127.0.0.41"}).out), QString());
}

void TestVantorCtl::settingsAndSet()
{
    ProcessRun r = vantorctl({"settings", "127.0.0.41"});
    QCOMPARE(r.exitCode, 0);
    // The columns are the tag's number, its name and its value, in rising order of the number.
    // Modes get their meaning in brackets.
    QCOMPARE(r.out,
        QString("3     spec_ref             -20\n"
                "16    wav_gain             6\n"
                "18    wav_log_mode         1 (Logging On)\n"
                "32768 hci_device_list      7,8,9\n"));

    // Each argument tries another way of writing a setting: a hexadecimal number (0x18 is 24), a
    // name in capitals with the TAG_ prefix, a mode by its word, a tag not stored before, and a
    // list.
    r = vantorctl(
        {"set", "127.0.0.41", "wav_gain=0x18", "TAG_WAV_LOG_MODE=epoch", "spec_log_len=5", "hci_device_list=1,2"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // The output is the full set of settings after the change, not an echo of the arguments:
    // spec_ref was not sent and still appears. The new spec_log_len takes its place by number, and
    // the list 7,8,9 is replaced by 1,2, not added to.
    QCOMPARE(r.out,
        QString("3     spec_ref             -20\n"
                "10    spec_log_len         5\n"
                "16    wav_gain             24\n"
                "18    wav_log_mode         2 (Epoch Trigger)\n"
                "32768 hci_device_list      1,2\n"));
    // And the recorder holds them.
    r = vantorctl({"settings", "127.0.0.41"});
    // This read is a new process, which knows nothing of the earlier set, so the 24 must come from
    // the recorder.
    QVERIFY(r.out.contains("16    wav_gain             24\n"));
}

void TestVantorCtl::time()
{
    // An explicit time makes the output fixed, including the date in UTC, so the result doesn't
    // depend on the time zone of the machine.
    ProcessRun r = vantorctl({"time", "127.0.0.41", "1700000000"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString("time: 1700000000 (2023-11-14 22:13:20 UTC)\n"));
    // Asks the simulator itself for its state, so the check doesn't rest on the client's printed
    // line alone.
    QString list;
    QVERIFY(m_sim.command("list", &list));
    QVERIFY(list.contains("\"clock\":1700000000"));

    // Without SECONDS: now.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    r = vantorctl({"time", "127.0.0.41"});
    QCOMPARE(r.exitCode, 0);
    // The second word of "time: 1700000000 (...)" is the number. Text that is not a number would
    // turn into 0 and fail the lower bound below.
    const qint64 set = r.out.section(' ', 1, 1).toLongLong();
    // The lower bound was taken before the client started, so its clock reading can't be earlier.
    // The 5 s above it leave room for a slow start of the process.
    QVERIFY2(set >= before && set <= before + 5, qPrintable(r.out));
}

void TestVantorCtl::notKept_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Three settings are sent: the rate comes back as 64000, the gain is missing and only
    // wav_log_len is kept as sent, hence "2 of 3". The other lines are settings in the recorder's
    // answer that were not asked for; they are printed but not counted.
    QTest::newRow("another rate kept, the gain left out")
        << QStringList {"set", "127.0.0.45", "wav_sample_rate=96000", "wav_gain=12", "wav_log_len=20"}
        << "9     spec_log_mode        0 (Logging Off)\n"
           "10    spec_log_len         1\n"
           "14    wav_sample_rate      64000\n"
           "15    wav_bit_depth        24\n"
           "18    wav_log_mode         1 (Logging On)\n"
           "19    wav_log_len          20\n"
        << "vantorctl: wav_sample_rate: asked 96000, kept 64000\n"
           "vantorctl: wav_gain: asked 12, not in the answer\n"
           "vantorctl: the recorder at 127.0.0.45 did not keep 2 of 3 setting(s) as sent\n";
    // With no tags in the answer, standard output says so in words, and each setting sent counts
    // as not kept.
    QTest::newRow("an answer without tags")
        << QStringList {"set", "127.0.0.46", "wav_gain=12"} << "no job settings stored\n"
        << "vantorctl: wav_gain: asked 12, not in the answer\n"
           "vantorctl: the recorder at 127.0.0.46 did not keep 1 of 1 setting(s) as sent\n";
    // The time printed is the one the recorder reports, 1700000000 + 3600, and the message gives
    // the difference in seconds beside both dates.
    QTest::newRow("a clock an hour off")
        << QStringList {"time", "127.0.0.47", "1700000000"} << "time: 1700003600 (2023-11-14 23:13:20 UTC)\n"
        << "vantorctl: the recorder at 127.0.0.47 kept the time 1700003600 (2023-11-14 23:13:20 UTC), 3600 s from "
           "the 1700000000 (2023-11-14 22:13:20 UTC) sent\n";
}

// A script that goes on after "set ... &&" must not go on with a recorder
// that stored something else: what it kept is printed as always, each
// setting not kept is named, and the status says refused.
void TestVantorCtl::notKept()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const ProcessRun r = vantorctl(args);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
    // The same status as an outright rejection in failures_data(), so a script needs to test for
    // one value only.
    QCOMPARE(r.exitCode, 3);
}

void TestVantorCtl::outcomes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");

    // The escape character must arrive as the four visible characters \x1b. The rest of the
    // sequence is harmless text without it and stays as it is.
    QTest::newRow("firmware clears the screen") << QStringList {"info", "127.0.0.44"} << 0 << "firmwareVer: \\x1b[2J";
    // The byte 9B can't begin a UTF-8 character, so it becomes U+FFFD. The carriage return and
    // line feed are written as \x0d\x0a; printed raw, they would let a recorder add lines of its
    // own to the output.
    QTest::newRow("build date with a C1 byte and a line break")
        << QStringList {"info", "127.0.0.44"} << 0 << "buildDate: Jan\uFFFD31m 2025\\x0d\\x0a";
    // A Latin-1 é is the single byte E9, which in UTF-8 announces two more bytes. None follow, so
    // it is replaced.
    QTest::newRow("release not UTF-8") << QStringList {"info", "127.0.0.44"} << 0 << "firmwareRel: caf\uFFFD";
    QTest::newRow("model sets the title")
        << QStringList {"info", "127.0.0.44"} << 0 << "modelString: \\x1b]0;PWNED\\x07\\x1b[31mred";
    QTest::newRow("model turns the line around")
        << QStringList {"info", "127.0.0.48"} << 0 << "modelString: HF\\u202eevil\\u2066";
    QTest::newRow("firmware with a mark") << QStringList {"info", "127.0.0.48"} << 0 << "firmwareVer: 1\\u200f2";
    // An empty set of settings is a valid answer: status 0, with a line on standard output and
    // nothing on standard error.
    QTest::newRow("no settings stored") << QStringList {"settings", "127.0.0.44"} << 0 << "no job settings stored";
}

void TestVantorCtl::outcomes()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    const ProcessRun r = vantorctl(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, exitCode);
    // The output is split so that the expected text must be a whole line. A mere search would also
    // accept a line with something left over at its end.
    QVERIFY2(r.out.split('\n').contains(line), qPrintable(r.out));
    // Nothing from the peer reaches the terminal as a control character.
    QVERIFY2(!r.out.contains(QRegularExpression("[\\x00-\\x09\\x0b-\\x1f\\x7f-\\x9f]")), qPrintable(r.out));
}

// The rows fix the meaning of the exit status: 1 for a command line that is wrong in itself, 2
// when no recorder answers, 3 when the recorder rejects the setup or the setup is too large to
// send.
void TestVantorCtl::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("nobody there") << QStringList {"--timeout", "500", "info", "127.0.0.49"} << 2
                                  << "cannot reach a recorder at 127.0.0.49 port 50000: Connection refused";
    // The limit given on the command line comes back in the message, which shows that the option
    // took effect.
    QTest::newRow("no answer") << QStringList {"--timeout", "300", "info", "127.0.0.43"} << 2
                               << "no answer to the enquiry from 127.0.0.43 within 300 ms";
    QTest::newRow("rejected setup") << QStringList {"set", "127.0.0.42", "wav_gain=6"} << 3
                                    << "the recorder at 127.0.0.42 rejected the job setup";
    QTest::newRow("rejected read") << QStringList {"settings", "127.0.0.42"} << 3
                                   << "the recorder at 127.0.0.42 rejected the job setup";
    QTest::newRow("unknown tag") << QStringList {"set", "127.0.0.41", "wav_volume=3"} << 1
                                 << "unknown job setting \"wav_volume\"";
    QTest::newRow("bad value") << QStringList {"set", "127.0.0.41", "wav_gain=loud"} << 1
                               << "bad value \"loud\" for wav_gain: expected unsigned 32-bit number";
    // A plain conversion to unsigned would turn -1 into 4294967295, so the sign has to be refused.
    QTest::newRow("negative unsigned") << QStringList {"set", "127.0.0.41", "wav_gain=-1"} << 1
                                       << "bad value \"-1\" for wav_gain";
    // One more than 2147483647, the largest signed 32-bit number.
    QTest::newRow("signed out of range") << QStringList {"set", "127.0.0.41", "spec_ref=2147483648"} << 1
                                         << "bad value \"2147483648\" for spec_ref";
    QTest::newRow("unknown log mode") << QStringList {"set", "127.0.0.41", "wav_log_mode=3"} << 1
                                      << "bad value \"3\" for wav_log_mode";
    // The first serial is fine; one bad entry refuses the whole list, and the message quotes all
    // of it.
    QTest::newRow("bad serial") << QStringList {"set", "127.0.0.41", "hci_device_list=1,70000"} << 1
                                << "bad value \"1,70000\" for hci_device_list";
    QTest::newRow("no equals sign") << QStringList {"set", "127.0.0.41", "wav_gain"} << 1
                                    << "expected NAME=VALUE, not \"wav_gain\"";
    // Names are matched without regard to case, so these two are the same setting. Neither value
    // wins.
    QTest::newRow("given twice") << QStringList {"set", "127.0.0.41", "wav_gain=1", "WAV_GAIN=2"} << 1
                                 << "job setting \"wav_gain\" given twice";
    QString serials;
    // Builds "0,1,2,...,599"; only the first number goes without a comma.
    for (int i = 0; i < 600; ++i)
        serials += QString(i ? ",%1" : "%1").arg(i);
    // Every number in the list is valid, so the refusal rests on the total size alone and has
    // status 3, not the 1 of a bad value.
    QTest::newRow("setup too large") << QStringList {"set", "127.0.0.41", "hci_device_list=" + serials} << 3
                                     << "the job setup is too large: 1216 bytes, at most 1024 fit one command";
    QTest::newRow("host name") << QStringList {"info", "localhost"} << 1 << "not an IPv4 address: localhost";
    // Too large for a 32-bit time, though it would fit in 64 bits.
    QTest::newRow("bad time") << QStringList {"time", "127.0.0.41", "99999999999"} << 1 << "bad time \"99999999999\"";
    QTest::newRow("unknown command") << QStringList {"reboot", "127.0.0.41"} << 1 << "unknown command \"reboot\"";
    QTest::newRow("missing address") << QStringList {"info"} << 1 << "usage: vantorctl info ADDRESS";
    QTest::newRow("unknown option") << QStringList {"--fast", "info", "127.0.0.41"} << 1 << "unknown option --fast";
}

void TestVantorCtl::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const ProcessRun r = vantorctl(args);
    QCOMPARE(r.exitCode, exitCode);
    // Rows may give just the telling part of a message; the prefix is checked here for all of
    // them.
    QVERIFY2(r.err.startsWith("vantorctl: ") && r.err.contains(message), qPrintable(r.err));
    // A failed command leaves standard output empty, so a script that captures it can't take an
    // error for a result.
    QCOMPARE(r.out, QString());
}

void TestVantorCtl::verboseKeepsResultsClean_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("info") << QStringList {"info", "127.0.0.41"} << "Command Response Payload : (type ";
    // Sending the same gain twice leaves the recorder in the same state, so the plain and the
    // verbose run can be compared word for word.
    QTest::newRow("set") << QStringList {"set", "127.0.0.41", "wav_gain=6"} << "Serialized Command Payload : (type ";
}

// A script reads the results from standard output whether or not someone
// asked to see the protocol at work: the protocol's lines go beside the
// messages.
void TestVantorCtl::verboseKeepsResultsClean()
{
    QFETCH(QStringList, args);
    QFETCH(QString, diagnostic);
    const ProcessRun plain = vantorctl(args);
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(plain.err, QString());
    // The option goes before the command, so it is read as one that applies to the client as a
    // whole.
    const ProcessRun verbose = vantorctl(QStringList {"--verbose"} + args);
    QCOMPARE(verbose.exitCode, 0);
    // Equality with the plain run catches any protocol line that strays into the results, whatever
    // its wording.
    QCOMPARE(verbose.out, plain.out);
    QVERIFY2(verbose.err.contains(diagnostic), qPrintable(verbose.err));
}

void TestVantorCtl::helpListsCommandsAndTags()
{
    const ProcessRun r = vantorctl({"--help"});
    QCOMPARE(r.exitCode, 0);
    // The line break and two spaces in the search tie each entry to the start of a line in the
    // list, so a mention in running text doesn't count.
    for (const char* command :
        {"info ADDRESS", "settings ADDRESS", "set ADDRESS NAME=VALUE...", "time ADDRESS [SECONDS]"})
        QVERIFY2(r.out.contains(QString("\n  ") + command), command);
    // Goes through the registry itself, so a tag added there is expected in the help without a
    // change here. The plus in the pattern allows any number of padding spaces between name and
    // number.
    for (const NevJobTagInfo& info : NevJobTagRegistry::all())
        QVERIFY2(r.out.contains(QRegularExpression(QString("\\n  %1 +%2 ").arg(info.name).arg(info.key))), info.name);
    QCOMPARE(vantorctl({"help"}).out, r.out);

    // Help for one command is given even though the address it needs is missing, and with status
    // 0.
    const ProcessRun one = vantorctl({"set", "--help"});
    QCOMPARE(one.exitCode, 0);
    QVERIFY(one.out.startsWith("Usage: vantorctl set ADDRESS NAME=VALUE...\n"));
}

// The class is declared in this source file and uses Q_OBJECT, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestVantorCtl)
#include "tst_vantorctl.moc"
