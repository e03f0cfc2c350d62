// SPDX-License-Identifier: MIT
// The FTP tests' servers: one that cannot serve fails its start at once,
// saying why, instead of leaving every test to run into its time-out.

#include "vsftpdserver.h"

#include <QTemporaryDir>
#include <QtTest>

class TestVsftpdServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readyOnlyWhenItGreetsSo_data();
    void readyOnlyWhenItGreetsSo();
    void aSecondServerOnTheSameAddressIsRefused();

private:
    QTemporaryDir m_root;
};

void TestVsftpdServer::initTestCase()
{
    QVERIFY(m_root.isValid());
}

void TestVsftpdServer::readyOnlyWhenItGreetsSo_data()
{
    // A stand-in server: greets every connection with its first part, a
    // pause, then the rest (vsftpd sends "500 OOPS: " and its reason apart).
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("said");
    const QString greeter = QStringLiteral("import socket, sys, time\n"
                                           "s = socket.socket()\n"
                                           "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                           "s.bind((sys.argv[1], int(sys.argv[2])))\n"
                                           "s.listen(8)\n"
                                           "while True:\n"
                                           "    c, _ = s.accept()\n"
                                           "    c.sendall(sys.argv[3].encode())\n"
                                           "    time.sleep(0.1)\n"
                                           "    c.sendall(sys.argv[4].encode() + b'\\r\\n')\n"
                                           "    c.close()\n");
    const QString address = VsftpdServer::recorderAddress(1);
    QTest::newRow("ready") << "python3" << QStringList {"-c", greeter, address, "2121", "220 ", "Recorder"} << true
                           << QString();
    QTest::newRow("refuses every session")
        << "python3"
        << QStringList {"-c", greeter, address, "2121",
               "500 OOPS: ", "vsftpd: not found: directory given in 'secure_chroot_dir':/var/run/vsftpd/empty"}
        << false << "greets with \"500 OOPS: vsftpd: not found: directory given in 'secure_chroot_dir'";
    QTest::newRow("ends") << "sh" << QStringList {"-c", "exit 3"} << false << "exit code 3";
}

void TestVsftpdServer::readyOnlyWhenItGreetsSo()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(bool, ready);
    QFETCH(QString, said);
    QProcess server;
    server.start(program, args);
    QVERIFY2(server.waitForStarted(5000), qPrintable(server.errorString()));
    QString why;
    // The time-out is far beyond any machine's pace: reaching it would
    // show as "does not accept", not as what the server said.
    const bool accepted =
        VsftpdServer::waitUntilAccepting(server, VsftpdServer::recorderAddress(1), 2121, 30 * 1000, &why);
    server.kill();
    server.waitForFinished(5000);
    QCOMPARE(accepted, ready);
    QVERIFY2(why.contains(said), qPrintable(why));
}

void TestVsftpdServer::aSecondServerOnTheSameAddressIsRefused()
{
    VsftpdServer first, second;
    QVERIFY2(first.start(m_root.path(), VsftpdServer::recorderAddress(2)), qPrintable(first.errorString()));
    QVERIFY(!second.start(m_root.path(), VsftpdServer::recorderAddress(2)));
    QVERIFY2(second.errorString().contains("accepts on " + first.address() + ":21 already"),
        qPrintable(second.errorString()));
    // The first one serves on.
    QTcpSocket probe;
    probe.connectToHost(first.address(), first.port());
    QVERIFY(probe.waitForConnected(5000));
    QTRY_VERIFY(probe.canReadLine());
    QVERIFY(probe.readLine().startsWith("220 Recorder file service"));
}

QTEST_GUILESS_MAIN(TestVsftpdServer)
#include "tst_vsftpdserver.moc"
