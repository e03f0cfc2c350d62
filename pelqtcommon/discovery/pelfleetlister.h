// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevconnectionchecker.h"
#include "nevduplicateanswers.h"
#include "nevportcheckqueue.h"
#include "nevvantorcontroller.h"
#include "vantortablemodel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

// The finder without its window, for scripts: the enquiry, the same rows and
// port checks as the window, then the list as text. The list ends once the
// fleet is quiet after the last enquiry copy, or at the wait given, whichever
// comes first.
class VantorStatusText;

class PELQTCOMMON_EXPORT PelFleetLister : public QObject
{
    Q_OBJECT
public:
    // How long no new device may answer, after the last enquiry copy went
    // out, before the list is taken as complete: two enquiry intervals, so
    // that a device whose first copies were lost still answers a later one
    // in time. On a link slower than that the quiet time is twice the delay
    // of the first answer instead.
    static constexpr int QuietMs = 2 * NevVantorController::EnquiryInterval;

    PelFleetLister();

    // Broadcasts the enquiry on every interface and sends it to each target
    // address (see parseTargets), then emits finished once the fleet is
    // quiet or after waitMs, whatever keeps arriving. Nothing answering at
    // all waits the whole waitMs, so that a slow link is not taken for an
    // empty one. With waitForStatus, ports are checked and it also waits for
    // the first answer of every check asked for by then.
    void start(int waitMs, bool waitForStatus, const QVector<quint32>& targets = {});

    const VantorTableModel& tableModel() const { return m_tableModel; }

    // The export text.
    QString csv() const;
    // The export text with one more column: the status in a word.
    QString csvWithStatus() const;
    // One JSON object a device, a line each.
    QString jsonLines(bool withStatus) const;

    // Turns "10.90.0.10" and "10.90.0.0/24" into the addresses an enquiry is
    // sent to: a network's host addresses without its network and
    // broadcast address (all of a /31 or /32). A network's prefix is at
    // least MinTargetPrefix bits long (65,536 addresses), so that a slip
    // of the keyboard cannot send millions of datagrams.
    static constexpr int MinTargetPrefix = 16;
    static bool parseTargets(const QStringList& texts, QVector<quint32>* addresses, QString* error);

signals:
    void finished();
    // A serial or MAC address answering from more than one place.
    void duplicate(const QString& sentence);

private:
    void onDeviceFound(std::shared_ptr<NevDevice> dev);
    void onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    void checkQuiet();
    void stopListening();
    void maybeFinish();
    // The status word of a row, "unfinished" for a check still under way.
    static QString statusWord(const VantorStatusText& words, const NevDevice& device);

    VantorTableModel m_tableModel;
    NevConnectionChecker m_portChecker;
    NevPortCheckQueue m_portChecks;
    NevDuplicateAnswers m_duplicates;
    // Goes when listening is over: its sockets close, so replies still
    // streaming in cost nothing while the last checks answer.
    std::unique_ptr<NevVantorController> m_controller;
    QTimer m_deadline;
    QTimer m_quiet;
    QElapsedTimer m_clock;
    qint64 m_lastCopyMs = 0;
    qint64 m_lastNewMs = -1;
    qint64 m_firstAnswerMs = -1;
    bool m_listening = false;
    bool m_waitElapsed = false;
    bool m_waitForStatus = false;
    bool m_done = false;
};
