// SPDX-License-Identifier: MIT
// The client's hub and array subcommands, run as a user runs them, on the
// finder side of the private LAN with simulated hubs and recorders.

#include "processrun.h"
#include "recsimrunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the built vantorctl with its hub and array commands against one simulated fleet and checks
// the exit status, standard output and error text. initTestCase() sets up the whole fleet once,
// giving most of the odd devices a single fault, and the tests then pick devices by serial number.
// Expected addresses come from the same fleetIp() index that the setup used, so moving a device in
// the setup means changing the index in the expectations too. The data rows hold the arguments and
// outcomes, and hubOutcomes() and arrayOutcomes() apply the rules common to their rows.
QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// The wait must stay above the 40000 ms time-out that hubOutcomes() passes, or the client would be
// stopped before its own time-out could be seen.
ProcessRun vantorctl(const QStringList& args, int waitMs = 60000)
{
    return ProcessRun::of(ProcessRun::built("vantorctl"), args, waitMs);
}

} // namespace

// No test changes the fleet or restarts the simulator, so the tests do not depend on each other's
// order.
class tst_VantorctlArrays : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests; devices are added before start(), and it runs until the test object
    // goes.
    RecSimRunner sim;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so the tests need no check of their own.
        if (!RecSimRunner::lanAvailable())
            QSKIP("needs the private LAN (declared LAN in CMake)");
        // The position in "units" is the channel: 101 is channel 1 and 102 is channel 2. In the
        // expected texts type 8 appears as Base Controller, 5 as Hydrel HF and 7 as Hydrel AF.
        sim.addRecorder({{"serial", 77}, {"type", 8}, {"ip", fleetIp(0)}, {"units", QJsonArray {101, 102}}});
        sim.addRecorder({{"serial", 101}, {"type", 5}, {"ip", fleetIp(1)}});
        sim.addRecorder({{"serial", 102}, {"type", 7}, {"ip", fleetIp(2)}});
        // No device 999 is added, so this hub lists a unit that can never answer.
        sim.addRecorder({{"serial", 78}, {"type", 8}, {"ip", fleetIp(3)}, {"units", QJsonArray {101, 999}}});
        sim.addRecorder({{"serial", 300}, {"type", 5}, {"ip", fleetIp(4)}});
        sim.addRecorder({{"serial", 1234}, {"type", 5}, {"ip", fleetIp(5)}, {"streamRate", 8000}});
        sim.addRecorder({{"serial", 1490}, {"type", 5}, {"ip", fleetIp(6)}, {"streamRate", 8000}});
        // Hubs whose settings page cannot be used, or lists its units oddly.
        const QList<QJsonObject> hubs = {
            {{"serial", 79}, {"hubStatus", 500}},
            {{"serial", 80}, {"hubHttp", "closed"}},
            {{"serial", 81}, {"hubBody", QJsonObject {}}},
            {{"serial", 82}, {"hubBody", "\u001b[2J<html><body>Hub</body></html>"}},
            {{"serial", 83}, {"units", QJsonArray {101, 102, 101}}},
            {{"serial", 84},
                {"hubBody", QJsonObject {{"serialCount", 3}, {"unitSerial0", "101"}, {"unitSerial1", 102}}}},
            {{"serial", 85}, {"units", QJsonArray {}}},
            {{"serial", 86}, {"units", QJsonArray {101}}},
            {{"serial", 87}, {"hubHttp", "silent"}},
            {{"serial", 88}, {"hubBody", QJsonObject {{"serialCount", "x"}}}},
        };
        // Addresses follow the list position, so hub 79 gets index 10 and hub 88 index 19. A new
        // hub belongs at the end, as one put in between shifts the indexes that hubOutcomes_data()
        // expects.
        for (int i = 0; i < hubs.size(); ++i) {
            QJsonObject hub = hubs.at(i);
            hub.insert("type", 8);
            hub.insert("ip", fleetIp(10 + i));
            sim.addRecorder(hub);
        }
        // Members that refuse, drop or stay silent in each of their ways.
        const QList<QJsonObject> members = {
            {{"serial", 1500}, {"jobSetupReject", true}},
            {{"serial", 1501}, {"streamNotify", 5}},
            {{"serial", 1502}, {"streamDropAfterSeconds", 2}},
            {{"serial", 1503}, {"stream", "closed"}},
            {{"serial", 1504}, {"controlAnswer", false}},
            {{"serial", 1505}, {"jobSetupKeep", QJsonObject {{"wav_sample_rate", 64000}}}},
        };
        // The same scheme from index 40: member 1504 gets 44 and member 1505 gets 45, both of
        // which appear in expected texts.
        for (int i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i);
            member.insert("type", 5);
            member.insert("ip", fleetIp(40 + i));
            // The common values are added here so that each entry above shows only its fault.
            member.insert("streamRate", 8000);
            sim.addRecorder(member);
        }
        // Two recorders given one serial: which is channel 2 cannot be told.
        sim.addRecorder({{"serial", 1600}, {"type", 5}, {"ip", fleetIp(60)}, {"streamRate", 8000}});
        sim.addRecorder({{"serial", 1600}, {"type", 5}, {"ip", fleetIp(61)}, {"streamRate", 8000}});
        // A second device answering for hub 86's serial, just after the hub.
        sim.addRecorder({{"serial", 86}, {"type", 5}, {"ip", fleetIp(30)}, {"replyDelayMs", 10}});
        QVERIFY2(sim.start(), qPrintable(sim.errorString() + sim.log()));
    }

    void hubListsUnitsByChannel()
    {
        const ProcessRun r = vantorctl({"hub", "77"});
        QCOMPARE(r.exitCode, 0);
        // The whole of standard output is compared, so an extra line or a changed channel order
        // fails too.
        QCOMPARE(r.outLines(),
            (QStringList {
                "hub 77 (Base Controller) at " + fleetIp(0),
                "channel 1: 101 (Hydrel HF) at " + fleetIp(1),
                "channel 2: 102 (Hydrel AF) at " + fleetIp(2),
            }));
        QVERIFY2(!r.err.contains("Net Enq Response"), qPrintable(r.err)); // debug lines only with --verbose
    }

    void hubOutcomes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // An empty message means that nothing at all may appear on standard error.
        QTest::addColumn<QString>("message");
        const auto hubLine = [](int serial, int n) {
            return QString("hub %1 (Base Controller) at %2").arg(serial).arg(fleetIp(n));
        };
        const QString unit101 = "101 (Hydrel HF) at " + fleetIp(1);
        const QString unit102 = "102 (Hydrel AF) at " + fleetIp(2);
        // The text ends in a space so that a row can append the reason directly.
        const auto page = [](int n) {
            return QString("the settings page http://%1/cgi-bin/HubSettings.cgi ").arg(fleetIp(n));
        };

        // The client has to wait out its time-out for unit 999, so the row shortens it to 1500 ms.
        // The unit that did answer is still listed.
        QTest::newRow("a unit never answers")
            << QStringList {"--timeout", "1500", "hub", "78"} << 2
            << QStringList {hubLine(78, 3), "channel 1: " + unit101, "channel 2: 999 did not answer"} << QString();
        QTest::newRow("a single recorder")
            << QStringList {"hub", "300"} << 0
            << QStringList {"300 (Hydrel HF) at " + fleetIp(4) + " is a single recorder: no units"} << QString();
        // The hub answered the search and only its page failed, so its own line is printed before
        // the error.
        QTest::newRow("HTTP error") << QStringList {"hub", "79"} << 2 << QStringList {hubLine(79, 10)}
                                    << page(10) + "answered HTTP 500 Internal Server Error";
        QTest::newRow("no HTTP server") << QStringList {"hub", "80"} << 2 << QStringList {hubLine(80, 11)}
                                        << "cannot read the settings page http://" + fleetIp(11) +
                "/cgi-bin/HubSettings.cgi: Connection refused";
        QTest::newRow("empty document") << QStringList {"hub", "81"} << 2 << QStringList {hubLine(81, 12)}
                                        << page(12) + "is not a settings document: it has no \"serialCount\"";
        // The page begins with an escape character that a terminal would act on. The message must
        // quote it as the visible text \x1b.
        QTest::newRow("HTML with an escape code")
            << QStringList {"hub", "82"} << 2 << QStringList {hubLine(82, 13)}
            << page(13) + "is not a settings document: not JSON (illegal value at byte 1); it begins \"\\x1b[2J<html>";
        QTest::newRow("count not a number") << QStringList {"hub", "88"} << 2 << QStringList {hubLine(88, 19)}
                                            << "\"serialCount\" is \"x\", not a whole number from 0";
        // Units 101, 102, 101: the third entry keeps its channel number and points back to channel
        // 1, and the status is 3 although both devices were found.
        QTest::newRow("a serial listed twice")
            << QStringList {"hub", "83"} << 3
            << QStringList {hubLine(83, 14), "channel 1: " + unit101, "channel 2: " + unit102,
                   "channel 3: 101 serial listed twice, also channel 1"}
            << QString();
        // The count is 3, but the first serial is the text "101" and not a number, and the third
        // is absent. Only channel 2 can be looked up; its line comes first and the two faulty
        // channels follow.
        QTest::newRow("serials missing or not numbers")
            << QStringList {"hub", "84"} << 3
            << QStringList {hubLine(84, 15), "channel 2: " + unit102, "channel 1: no serial in the hub's settings",
                   "channel 3: no serial in the hub's settings"}
            << QString();
        QTest::newRow("a hub without units")
            << QStringList {"hub", "85"} << 0 << QStringList {hubLine(85, 16), "no units"} << QString();
        // Two answers for the hub's serial bring a warning only, and the status stays 0. An array
        // member in the same position is refused, see arrayRefusesAnAmbiguousMember().
        QTest::newRow("two devices answer for the serial")
            << QStringList {"hub", "86"} << 0 << QStringList {hubLine(86, 17), "channel 1: " + unit101}
            << "warning: 2 devices answer for serial 86: " + fleetIp(17) + " (Base Controller), " + fleetIp(30) +
                " (Hydrel HF); using " + fleetIp(17);
        QTest::newRow("settings page silent")
            << QStringList {"--timeout", "1000", "hub", "87"} << 2 << QStringList {hubLine(87, 18)}
            << "the settings page of hub 87 did not answer within 1000 ms";
        QTest::newRow("nobody") << QStringList {"--timeout", "1000", "hub", "4321"} << 2 << QStringList {}
                                << "no device 4321 answered";
        QTest::newRow("not a serial") << QStringList {"hub", "abc"} << 1 << QStringList {} << "is not a serial number";
        // All digits, so it is the size of the number that is turned down here and not its form.
        QTest::newRow("serial too large")
            << QStringList {"hub", "70000"} << 1 << QStringList {} << "is not a serial number";
    }

    void hubOutcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        // Unless a unit or page never answers, the run ends once every
        // answer is in, well before the time-out. The time-out is long, so
        // that a slow machine's run is still far short of it.
        const bool waitsOut = args.contains("--timeout");
        // Put in front because --timeout is a general option that comes before the subcommand.
        if (!waitsOut)
            args = QStringList {"--timeout", "40000"} + args;
        QElapsedTimer clock;
        clock.start();
        const ProcessRun r = vantorctl(args);
        QCOMPARE(r.outLines(), lines);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Any text contains the empty string, so the check above proves nothing for these rows and
        // this one is needed.
        if (message.isEmpty())
            QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, exitCode);
        // The bound is half of the 40 s time-out: a run that waited it out cannot pass, while a
        // slow one still has 20 s.
        if (!waitsOut)
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    void arrayStreamsEveryMember()
    {
        // The order of the serials sets the channel numbers, 3 is the number of seconds to stream,
        // and the rest are settings to send.
        const ProcessRun r = vantorctl({"array", "1234,1490", "3", "wav_gain=12"});
        QCOMPARE(r.exitCode, 0);
        const QStringList ready = r.outLines().filter(QRegularExpression("^ready: "));
        QCOMPARE(ready.size(), 2);
        // The members become ready in no fixed order, so these lines are looked up and not
        // compared by position.
        QVERIFY(ready.contains("ready: channel 1, serial 1234 at " + fleetIp(5) + ", 7 setting(s) confirmed"));
        QVERIFY(ready.contains("ready: channel 2, serial 1490 at " + fleetIp(6) + ", 7 setting(s) confirmed"));
        // One line per event header: about one a second from each member.
        for (const QString member : {"channel 1, serial 1234", "channel 2, serial 1490"}) {
            // Three seconds should give about three headers. The range of 1 to 5 allows for when
            // the stream starts and stops.
            const QStringList headers = r.outLines().filter("header: " + member);
            QVERIFY2(headers.size() >= 1 && headers.size() <= 5, qPrintable(r.outLines().join('\n')));
            QVERIFY(headers.first().contains("1 channel(s), device " + member.section(' ', -1)));
        }
        // Only summary lines begin with the word channel, as progress lines begin with "ready: "
        // or "header: ". This makes sure there is exactly one for each member.
        QCOMPARE(r.outLines().filter(QRegularExpression("^channel \\d, serial \\d+: ")).size(), 2);
        const QString all = r.outLines().join('\n');
        // The summary ends the output and is in channel order, so channel 1 is on the last line
        // but one.
        QVERIFY2(
            r.outLines().at(r.outLines().size() - 2).startsWith("channel 1, serial 1234: ready, "), qPrintable(all));
        QVERIFY2(r.outLines().last().startsWith("channel 2, serial 1490: ready, "), qPrintable(all));
    }

    // A channel recorded at another rate than the rest spoils the array's
    // recording: the member streams, but its line and the status say so.
    void arrayMemberKeepsOtherSettings()
    {
        // Member 1505 is set up to keep 64000 whatever it is sent, so asking for 96000 leaves it
        // at a rate different from that of member 1234.
        const ProcessRun r = vantorctl({"array", "1234,1505", "2", "wav_sample_rate=96000"});
        const QString all = r.outLines().join('\n') + "\n" + r.err;
        QCOMPARE(r.exitCode, 3);
        // The setting still counts among the 7 confirmed, since the member did answer; the ending
        // tells that one of them has another value.
        QVERIFY2(r.outLines().contains("ready: channel 2, serial 1505 at " + fleetIp(45) +
                     ", 7 setting(s) confirmed, 1 of those sent not as sent"),
            qPrintable(all));
        QVERIFY2(
            r.err.contains("vantorctl: array: 1505: settings not as sent: wav_sample_rate: asked 96000, kept 64000\n"),
            qPrintable(all));
        QVERIFY2(
            r.outLines().at(r.outLines().size() - 2).startsWith("channel 1, serial 1234: ready, "), qPrintable(all));
        // The pattern needs a header count of at least 1, which shows that the member was streamed
        // in spite of the wrong setting.
        QVERIFY2(QRegularExpression("^channel 2, serial 1505: settings not as sent \\(wav_sample_rate: asked 96000, "
                                    "kept 64000\\), [1-9]\\d* event header\\(s\\)$")
                     .match(r.outLines().last())
                     .hasMatch(),
            qPrintable(all));
    }

    // Neither of two recorders answering to one serial gets the settings or
    // a stream; both are named.
    void arrayRefusesAnAmbiguousMember()
    {
        const ProcessRun r = vantorctl({"array", "1234,1600", "2"});
        const QString all = r.outLines().join('\n') + "\n" + r.err;
        QCOMPARE(r.exitCode, 3);
        // Either address may be named first, so both places accept both. The addresses are escaped
        // because a plain dot in a pattern matches any character.
        const QString either =
            QString("(%1|%2) \\(MAC [0-9a-f:]+\\) and (%1|%2) \\(MAC [0-9a-f:]+\\)")
                .arg(QRegularExpression::escape(fleetIp(60)), QRegularExpression::escape(fleetIp(61)));
        const QRegularExpressionMatch m =
            QRegularExpression("^channel 2, serial 1600: not driven: its serial answers from " + either + "$")
                .match(r.outLines().last());
        // The pattern alone would also accept the same address twice; comparing the two captures
        // makes sure that both recorders are named.
        QVERIFY2(m.hasMatch() && m.captured(1) != m.captured(2), qPrintable(all));
        QVERIFY2(QRegularExpression("vantorctl: array: 1600: answers from " + either + "; not driven\n")
                     .match(r.err)
                     .hasMatch(),
            qPrintable(all));
        QVERIFY2(r.outLines().filter(QRegularExpression("^(ready|header): channel 2")).isEmpty(), qPrintable(all));
        // The other member is not held back by the ambiguous one and still streams.
        QVERIFY2(
            r.outLines().at(r.outLines().size() - 2).startsWith("channel 1, serial 1234: ready, "), qPrintable(all));
    }

    void arrayOutcomes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // The summary line expected for the member at fault. Left empty, it marks a usage error,
        // where no summary is looked for.
        QTest::addColumn<QString>("line");
        QTest::newRow("a member never answers")
            << QStringList {"array", "1234,4321", "2"} << 2 << "channel 2, serial 4321: not found";
        QTest::newRow("a member of another type")
            << QStringList {"array", "1234,102", "2"} << 3
            << "channel 2, serial 102: wrong device type: Hydrel AF at " + fleetIp(2) + ", the array takes Hydrel HF";
        QTest::newRow("a member refuses the settings")
            << QStringList {"array", "1234,1500", "2"} << 3
            << "channel 2, serial 1500: refused settings: the job setup was rejected (answer type 0xFFFF)";
        QTest::newRow("a member refuses the stream")
            << QStringList {"array", "1234,1501", "2"} << 3
            << "channel 2, serial 1501: stream refused: Device is logging, could not start stream. (code 5)";
        // The member drops its stream after 2 s, so the run is given 4 s; with 2 s the drop could
        // fall together with the normal end.
        QTest::newRow("a member drops out")
            << QStringList {"array", "1234,1502", "4"} << 3
            << "channel 2, serial 1502: dropped at second 2: The stream connection has been lost!";
        QTest::newRow("a member without a stream port")
            << QStringList {"array", "1234,1503", "2"} << 2
            << "channel 2, serial 1503: no stream: port 51678: Connection refused";
        QTest::newRow("a member's command channel is silent")
            << QStringList {"array", "1234,1504", "2"} << 2
            << "channel 2, serial 1504: did not confirm the settings (at " + fleetIp(44) + ")";
        // A missing member alone gives 2 and a refusing one gives 3. With both in one array the 3
        // is reported, though the line checked is that of the missing member.
        QTest::newRow("refused outweighs not found")
            << QStringList {"array", "4321,1500", "2"} << 3 << "channel 1, serial 4321: not found";
        QTest::newRow("not a list") << QStringList {"array", "12x4"} << 1 << QString();
        QTest::newRow("a serial twice") << QStringList {"array", "1234,1234"} << 1 << QString();
        QTest::newRow("bad seconds") << QStringList {"array", "1234", "0"} << 1 << QString();
        QTest::newRow("bad setting") << QStringList {"array", "1234", "no_such_tag=1"} << 1 << QString();
    }

    void arrayOutcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        const ProcessRun r = vantorctl(args);
        QCOMPARE(r.exitCode, exitCode);
        // For bad arguments the client must say something, but the wording is left open. The
        // return is needed because such a list of serials may not be one that can be split into
        // members.
        if (line.isEmpty()) {
            QVERIFY(!r.err.isEmpty());
            return;
        }
        // The summary: one line per member, in channel order, after
        // everything else.
        const QStringList members = args.at(1).split(',');
        // Takes as many lines from the end as there are members: for "1234,4321" the last two.
        const QStringList summary = r.outLines().mid(r.outLines().size() - members.size());
        QVERIFY2(summary.contains(line), qPrintable(r.outLines().join('\n') + "\n" + r.err));
        // The position in the list fixes the channel number, so a member that failed keeps its
        // place and the others do not move up.
        for (int i = 0; i < members.size(); ++i)
            QVERIFY2(summary.at(i).startsWith(QString("channel %1, serial %2: ").arg(i + 1).arg(members.at(i))),
                qPrintable(summary.at(i)));
        // Recorder 1234 has no fault, so wherever it leads the list it must end as ready, whatever
        // happened to the member beside it.
        if (members.first() == "1234")
            QVERIFY2(summary.first().startsWith("channel 1, serial 1234: ready, "), qPrintable(summary.first()));
        // A member that refused its settings is not called ready, nor streamed.
        if (line.contains("refused settings"))
            QVERIFY2(r.outLines().filter(QRegularExpression("^(ready|header): channel 2")).isEmpty(),
                qPrintable(r.outLines().join('\n')));
    }
};

QTEST_GUILESS_MAIN(tst_VantorctlArrays)
#include "tst_vantorctlarrays.moc"
