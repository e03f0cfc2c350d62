// SPDX-License-Identifier: MIT
#include "pelarraycontroller.h"

#include "nevnetworkenqirecmd.h"
#include "nevvantorcommand.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <random>

// Answers every HTTP request on 127.0.0.1:80 with one canned response and
// records the request lines it saw.
class CannedHttpServer : public QObject
{
    Q_OBJECT

public:
    // The response fields are read when a request is served, so a test can change them between two
    // requests.
    QByteArray status = "200 OK";
    QByteArray body;
    // When false, Content-Length is left out and the client learns the end of the body only from
    // the closing connection.
    bool sendLength = true;
    QList<QByteArray> requests;

    bool listen() { return server.listen(QHostAddress("127.0.0.1"), 80); }

    // One newConnection signal can stand for several waiting sockets, hence the loop. Each socket
    // deletes itself after it disconnects.
    CannedHttpServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    // A request may arrive in pieces, so bytes are collected per socket until the blank line that
    // ends the HTTP head. Until then the function returns and waits for the next readyRead.
    void serve(QTcpSocket* s)
    {
        QByteArray& seen = pending[s];
        seen += s->readAll();
        if (!seen.contains("\r\n\r\n"))
            return;
        // Must come before pending.remove(), since seen refers to the entry that is removed there.
        // Only the first line of the request is kept.
        requests << seen.left(seen.indexOf("\r\n"));
        pending.remove(s);
        QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (sendLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        s->write(head + "\r\n");
        s->write(body);
        // Closes only after the queued bytes are written, so even the body of several megabytes
        // goes out before the connection ends.
        s->disconnectFromHost();
    }

    QTcpServer server;
    // Partial requests by socket; an entry is dropped once its head is complete.
    QHash<QTcpSocket*, QByteArray> pending;
};

using Serials = QList<int>;

class TestPelArrayController : public QObject
{
    Q_OBJECT

private:
    static constexpr uint16_t HubSerial = 77;

    static std::shared_ptr<NevDevice> reply(uint16_t serial, t_eDEVICE_TYPE type, uint32_t ip)
    {
        return std::make_shared<NevDevice>(serial, type, PelNetHostInfo(ip));
    }

    static QList<int> serialsOf(const PelArrayController& c)
    {
        QList<int> out;
        for (const auto& d : c.deviceList())
            out << d->serial();
        return out;
    }

    // Shared by all tests. init() resets its status, length flag and request log; the body is set
    // by each loadDocument() call.
    CannedHttpServer http;

    // Finds the hub at 127.0.0.1 (a discovery reply) and serves doc as its
    // settings page; returns once the controller has read it.
    bool loadDocument(PelArrayController& c, const QByteArray& doc)
    {
        auto* nam = c.findChild<QNetworkAccessManager*>();
        if (!nam)
            return false;
        QSignalSpy finished(nam, &QNetworkAccessManager::finished);
        // The body has to be in place before the discovery reply below, which is what triggers the
        // request.
        http.body = doc;
        c.handleDeviceFound(reply(HubSerial, DEV_BASE_CONTROLLER, 0x7F000001));
        // wait() only notices signals that arrive while it runs, so the count covers a reply that
        // finished earlier. True means that the request ended, not that it succeeded: error
        // answers count as well.
        return finished.wait(10000) || finished.count() > 0;
    }

    static QByteArray twoUnits() { return R"({"serialCount": 2, "unitSerial0": 101, "unitSerial1": 102})"; }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply*>();
        // Keeps a configured proxy from taking the requests meant for the server on loopback.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY2(http.listen(), "port 80 on loopback must be free in the test's namespace");
    }

    void init()
    {
        http.status = "200 OK";
        http.sendLength = true;
        http.requests.clear();
    }

    void hubReplyFetchesSettings()
    {
        PelArrayController c(QString::number(HubSerial));
        QSignalSpy hub(&c, &PelArrayController::hciInfo);
        QVERIFY(loadDocument(c, twoUnits()));
        // Comparing the whole list also proves that the hub was asked exactly once.
        QCOMPARE(http.requests, QList<QByteArray> {"GET /cgi-bin/HubSettings.cgi HTTP/1.1"});
        QCOMPARE(hub.count(), 1);
        QCOMPARE(c.hub()->devType(), DEV_BASE_CONTROLLER);
        QCOMPARE(c.hub()->netHostInfo().ipAddress().toInt(), 0x7F000001u);

        QCOMPARE(serialsOf(c), (Serials {101, 102}));
        QCOMPARE(c.serialCount(), 2);
        QCOMPARE(c.channelDevice(1)->serial(), uint16_t(101));
        QCOMPARE(c.channelDevice(2)->serial(), uint16_t(102));
        QVERIFY(!c.channelDevice(3));
        // Channels start at 1, so 0 is as invalid as the number after the last unit.
        QVERIFY(!c.channelDevice(0));
    }

    void unitRepliesFillTheList()
    {
        PelArrayController c(QString::number(HubSerial));
        QVERIFY(loadDocument(c, twoUnits()));
        QSignalSpy updated(&c, &PelArrayController::deviceListUpdated);

        // 102 is the second serial in the document, so its reply fills channel 2 while channel 1
        // keeps address 0.
        c.handleDeviceFound(reply(102, DEV_HYDREL_HF, 0x0A4D0102));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(c.channelDevice(2)->devType(), DEV_HYDREL_HF);
        QCOMPARE(c.channelDevice(2)->netHostInfo().ipAddress().toInt(), 0x0A4D0102u);
        QCOMPARE(c.channelDevice(1)->netHostInfo().ipAddress().toInt(), 0u);

        c.handleDeviceFound(reply(102, DEV_HYDREL_HF, 0x0A4D0102)); // repeated
        c.handleDeviceFound(reply(555, DEV_HYDREL_HF, 0x0A4D0155)); // not attached
        // Neither the repeated reply nor the unknown serial changes the list, so the count stays
        // at 1.
        QCOMPARE(updated.count(), 1);

        // The raw discovery message takes the same road.
        NevNetworkEnqireCmd payload(DEV_HYDREL_HF, 101, PelNetHostInfo(0x0A4D0101));
        NevVantorCommand msg(&payload);
        c.handleVantorMessage(&msg);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(c.channelDevice(1)->netHostInfo().ipAddress().toInt(), 0x0A4D0101u);

        // Every unit reported: later replies are not even looked at.
        c.handleDeviceFound(reply(101, DEV_HYDREL_HF, 0x0A4D0199));
        // The last reply carried a different address for 101, so taking it would show both in the
        // count and in the address.
        QCOMPARE(updated.count(), 2);
        QCOMPARE(c.channelDevice(1)->netHostInfo().ipAddress().toInt(), 0x0A4D0101u);
    }

    // The type travels as an int, which the test data table can hold without registering the enum;
    // it is cast back when the reply is built.
    void singleRecorderInPlaceOfHub_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("HF") << int(DEV_HYDREL_HF);
        QTest::newRow("AF") << int(DEV_HYDREL_AF);
    }

    void singleRecorderInPlaceOfHub()
    {
        QFETCH(int, type);
        PelArrayController c(QString::number(HubSerial));
        // Loading a hub first gives the controller two units, so the emptied list below is a real
        // change.
        QVERIFY(loadDocument(c, twoUnits()));
        QCOMPARE(c.deviceList().size(), 2);

        QList<QString> order;
        connect(&c, &PelArrayController::hciInfo, this, [&] { order << "hciInfo"; });
        connect(&c, &PelArrayController::deviceListUpdated, this, [&] { order << "updated"; });
        // The same serial as the hub, but now with a recorder's type: the type decides that the
        // unit list is cleared and no page is fetched.
        c.handleDeviceFound(reply(HubSerial, t_eDEVICE_TYPE(type), 0x0A4D0077));
        QCOMPARE(order, (QList<QString> {"hciInfo", "updated"}));
        QVERIFY(c.deviceList().isEmpty());
        QCOMPARE(int(c.hub()->devType()), type);
        // The single request is the one made by loadDocument() above.
        QCOMPARE(http.requests.size(), 1); // no settings request for a recorder
    }

    // The controller is given an address but no serial, so the reply can match by address alone,
    // and the hub then takes the serial 4321 from it.
    void replyAtHubAddressNamesTheHub()
    {
        PelArrayController c;
        PelNetHostInfo info(0x7F000001);
        c.setHciNetInfo(info);
        QSignalSpy hub(&c, &PelArrayController::hciInfo);
        c.handleDeviceFound(reply(4321, DEV_BASE_CONTROLLER, 0x7F000001));
        QCOMPARE(c.hub()->serial(), uint16_t(4321));
        QCOMPARE(hub.count(), 1);
    }

    void noRequestWithoutAddress()
    {
        PelArrayController c(QString::number(HubSerial));
        auto* nam = c.findChild<QNetworkAccessManager*>();
        QSignalSpy finished(nam, &QNetworkAccessManager::finished);
        // The serial is known but no hub has answered, so there is no address to ask.
        c.refreshDeviceList();
        // Runs the event loop for a moment, so that a request sent by mistake would reach the
        // server and be seen.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(http.requests.isEmpty());
    }

    // What the hub serves, and how much of the earlier unit list survives.
    void badDocuments_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<Serials>("serials"); // channel list afterwards
        QTest::addColumn<int>("channels"); // serialCount afterwards
        QTest::addColumn<bool>("error");

        // The list each row starts from. Rows that expect it back are answers that must be ignored
        // as a whole.
        const Serials kept {101, 102};
        // The body is a valid document, so this row shows that the status alone rules it out.
        QTest::newRow("http error") << QByteArray("404 Not Found") << twoUnits() << true << kept << 2 << true;
        QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray() << true << kept << 2
                                      << true;
        QTest::newRow("no serialCount") << QByteArray("200 OK") << QByteArray(R"({"unitSerial0": 5})") << true << kept
                                        << 2 << false;
        QTest::newRow("empty body") << QByteArray("200 OK") << QByteArray() << true << kept << 2 << false;
        QTest::newRow("array") << QByteArray("200 OK") << QByteArray("[1, 2]") << true << kept << 2 << false;
        QTest::newRow("count as text") << QByteArray("200 OK")
                                       << QByteArray(R"({"serialCount": "1", "unitSerial0": 5})") << true << kept << 2
                                       << false;
        QTest::newRow("negative count") << QByteArray("200 OK") << QByteArray(R"({"serialCount": -3})") << true << kept
                                        << 2 << false;
        QTest::newRow("fractional count")
            << QByteArray("200 OK") << QByteArray(R"({"serialCount": 1.5, "unitSerial0": 5})") << true << kept << 2
            << false;
        QTest::newRow("null count") << QByteArray("200 OK") << QByteArray(R"({"serialCount": null})") << true << kept
                                    << 2 << false;
        // Zero is a valid count and empties the list, unlike the negative count above, which
        // leaves it alone.
        QTest::newRow("zero count") << QByteArray("200 OK") << QByteArray(R"({"serialCount": 0})") << true << Serials {}
                                    << 0 << false;
        // The count and the list may differ: unitSerial1 is absent and is passed over, leaving 9
        // and 11 in the list while serialCount() stays 3.
        QTest::newRow("fewer serials than count")
            << QByteArray("200 OK") << QByteArray(R"({"serialCount": 3, "unitSerial0": 9, "unitSerial2": 11})") << true
            << Serials {9, 11} << 3 << false;
        // Of six entries only 65535 is usable, the largest 16-bit serial. Text, zero, 70000, a
        // negative and a fraction are each dropped, yet the channel count stays 6.
        QTest::newRow("bad unit serials")
            << QByteArray("200 OK")
            << QByteArray(R"({"serialCount": 6, "unitSerial0": "12", "unitSerial1": 0, "unitSerial2": 70000,)"
                          R"( "unitSerial3": -4, "unitSerial4": 8.5, "unitSerial5": 65535})")
            << true << Serials {65535} << 6 << false;
        // Far beyond the range of int, the count is limited to MaxUnits rather than rejected.
        QTest::newRow("huge count, no serials") << QByteArray("200 OK") << QByteArray(R"({"serialCount": 1e300})")
                                                << true << Serials {} << PelArrayController::MaxUnits << false;
        // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits. Expecting MaxUnits shows
        // that the limit is applied to the full value.
        QTest::newRow("count beyond int")
            << QByteArray("200 OK") << QByteArray(R"({"serialCount": 4294967297, "unitSerial0": 3})") << true
            << Serials {3} << PelArrayController::MaxUnits << false;

        // Serials run from 1000 to 1999, and only the first MaxUnits of them are expected, in
        // their original order.
        QByteArray many = "{\"serialCount\": 1000";
        Serials first;
        for (int i = 0; i < 1000; ++i) {
            many += ", \"unitSerial" + QByteArray::number(i) + "\": " + QByteArray::number(1000 + i);
            if (i < PelArrayController::MaxUnits)
                first << 1000 + i;
        }
        many += "}";
        QTest::newRow("more units than channels")
            << QByteArray("200 OK") << many << true << first << PelArrayController::MaxUnits << false;

        // The fixed seed yields the same bytes on every run, so a failure can be repeated.
        std::mt19937 gen(8);
        QByteArray noise(64 * 1024, '\0');
        for (char& ch : noise)
            ch = char(gen());
        QTest::newRow("random bytes") << QByteArray("200 OK") << noise << true << kept << 2 << false;

        // Leading whitespace keeps it a valid start of JSON all the way.
        QByteArray huge(8 * 1024 * 1024, ' ');
        // The document at the end names the same units as the kept list, so the serials alone
        // would not show whether it was read. The expected error is what tells.
        huge += twoUnits();
        QTest::newRow("megabytes, announced") << QByteArray("200 OK") << huge << true << kept << 2 << true;
        // Without an announced length the size shows only as the bytes arrive, so the limit has to
        // work during the transfer too.
        QTest::newRow("megabytes, unannounced") << QByteArray("200 OK") << huge << false << kept << 2 << true;
    }

    // Each row loads a good list first and then has the same hub serve the bad answer, which shows
    // whether the earlier list is kept or replaced.
    void badDocuments()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sendLength);
        QFETCH(Serials, serials);
        QFETCH(int, channels);
        QFETCH(bool, error);

        PelArrayController c(QString::number(HubSerial));
        QVERIFY(loadDocument(c, twoUnits()));
        QCOMPARE(serialsOf(c), (Serials {101, 102}));

        // Created after the good load, so it counts only errors from the answer under test.
        QSignalSpy errors(&c, &PelArrayController::error);
        http.status = status;
        http.sendLength = sendLength;
        // Succeeds for error rows too, since it waits only for the request to finish.
        QVERIFY(loadDocument(c, body));
        QCOMPARE(serialsOf(c), serials);
        QCOMPARE(c.serialCount(), channels);
        QCOMPARE(errors.count() > 0, error);
        // The upper bound holds for every row, whatever count the document claims.
        QVERIFY(c.deviceList().size() <= PelArrayController::MaxUnits);
    }
};

QTEST_GUILESS_MAIN(TestPelArrayController)
#include "tst_pelarraycontroller.moc"
