#pragma once

#include "nevconnectionchecker.h"
#include "nevduplicateanswers.h"
#include "nevportcheckqueue.h"
#include "nevvantorcontroller.h"
#include "vantortablemodel.h"

#include <QObject>
#include <QString>

#include <memory>

// The finder without its window: one enquiry, the same table and port
// checks as the window, then the list as text.
class HeadlessLister : public QObject
{
    Q_OBJECT
public:
    HeadlessLister();

    // Broadcasts one enquiry and emits finished after waitMs, whatever
    // keeps arriving; with waitForStatus, ports are checked too, and a
    // check that has not answered by then is listed as unfinished: the
    // wait bounds the whole run.
    void start(int waitMs, bool waitForStatus);

    const VantorTableModel& tableModel() const { return m_tableModel; }

    // The export text.
    QString csv() const;
    // The export text with one more column: the status in a word.
    QString csvWithStatus() const;

signals:
    void finished();
    // A serial or MAC address answering from more than one place.
    void duplicate(const QString& sentence);

private:
    void onDeviceFound(std::shared_ptr<NevDevice> dev);
    void onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    void maybeFinish();

    VantorTableModel m_tableModel;
    NevConnectionChecker m_portChecker;
    NevPortCheckQueue m_portChecks;
    NevDuplicateAnswers m_duplicates;
    // Goes when the wait is over: its sockets close, so replies still
    // streaming in cost nothing while the last checks answer.
    std::unique_ptr<NevVantorController> m_controller;
    bool m_waitElapsed = false;
    bool m_waitForStatus = false;
    bool m_done = false;
};
