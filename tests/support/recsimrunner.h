// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QProcess;

// Runs the recorder simulator for one test: writes the fleet file, starts
// recsim in the private LAN's simulator namespace (or in the test's own
// namespace for 127.x recorders), waits until it reports ready, sends it
// console commands and stops it. Waiting keeps the test's event loop
// running, so the test's own sockets go on working meanwhile.
//
//     RecSimRunner sim;
//     sim.addRecorder({{"serial", 1001}, {"type", 5}, {"ip", RecSimRunner::fleetAddress(0).toString()}});
//     QVERIFY2(sim.start(), qPrintable(sim.errorString()));
//     QVERIFY(sim.command("off 1001"));
class RecSimRunner : public QObject
{
    Q_OBJECT

public:
    enum Placement
    {
        OnLan, // ip netns exec $VANTOR_SIM_NETNS recsim --iface $VANTOR_SIM_IFACE
        OnLoopback, // recsim here; recorders need 127.x addresses
    };

    explicit RecSimRunner(QObject* parent = nullptr);
    ~RecSimRunner() override; // stops the simulator

    // One object of the fleet file: serial, type, mac, ip, mask, gateway,
    // dns, mode, online, and any service keys (tools/recsim/README.md).
    void addRecorder(const QJsonObject& recorder);
    const QJsonArray& recorders() const { return m_recorders; }
    // OnLan in this namespace rather than $VANTOR_SIM_NETNS, e.g. the
    // second LAN's ($VANTOR_LAN2_SIM_NETNS).
    void setNamespace(const QString& name) { m_namespace = name; }
    // More command-line options, e.g. {"--generate", "500"}.
    void setExtraArguments(const QStringList& arguments) { m_extraArguments = arguments; }

    // False (see errorString) when the simulator fails to start or is not
    // ready within timeoutMs.
    bool start(Placement placement = OnLan, int timeoutMs = 20000);
    // Sends one console line and waits for its answer; *answer gets the
    // text after "ok" and the data lines before it.
    bool command(const QString& line, QString* answer = nullptr, int timeoutMs = 5000);
    // Discovery requests the simulator has heard so far; -1 when it does
    // not say.
    int discoveryRequests();
    // The same once the count stops growing: a finder sends each enquiry
    // again shortly after the first. Gives up growing after some 5 s.
    int settledDiscoveryRequests();
    // Asks the simulator to quit (it removes its addresses), killing it if
    // it does not. Safe to call twice.
    void stop();
    bool isRunning() const;

    QString errorString() const { return m_error; }
    // Everything the simulator wrote to standard error so far.
    QString log() const { return m_log; }

    // The private LAN (tools/testnet/README.md); empty or null outside it.
    static bool lanAvailable();
    static QString simNamespace();
    static QString simInterface();
    static QHostAddress hostAddress();
    // The n-th address free for recorders (n from 0): VANTOR_FLEET_BASE + n.
    static QHostAddress fleetAddress(int n);
    static QString simulatorPath();
    // Runs a command inside the simulator namespace and returns its output
    // (for checks such as "ip -4 addr show dev vsim0").
    static QString runInSimNamespace(const QStringList& command, int* exitCode = nullptr);

private:
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    void readOutput();

    QTemporaryDir m_dir;
    QJsonArray m_recorders;
    QStringList m_extraArguments;
    QString m_namespace;
    QProcess* m_process = nullptr;
    QStringList m_lines; // stdout lines not yet consumed
    QByteArray m_partial;
    QString m_log;
    QString m_error;
};

// In a test function that needs the private LAN.
#define VANTOR_REQUIRE_LAN()                                                                                           \
    do {                                                                                                               \
        if (!RecSimRunner::lanAvailable())                                                                             \
            QSKIP("needs the private LAN: declare the test LAN or run it under tools/testnet/isolate --lan");          \
    } while (false)
