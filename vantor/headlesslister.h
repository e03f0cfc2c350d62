#pragma once

#include "nevconnectionchecker.h"
#include "nevvantorcontroller.h"
#include "vantortablemodel.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

// The finder without its window: one enquiry, the same table and port
// checks as the window, then the list as text.
class HeadlessLister : public QObject
{
    Q_OBJECT
public:
    HeadlessLister();

    // Broadcasts one enquiry and emits finished after waitMs; with
    // waitForStatus, also waits for the first answer of every port check
    // still running then.
    void start(int waitMs, bool waitForStatus);

    const VantorTableModel& tableModel() const { return m_tableModel; }

    // The export text.
    QString csv() const;
    // The export text with one more column: the status as the table shows it.
    QString csvWithStatus() const;

    static QString statusText(NevNetworkStatus status);

signals:
    void finished();

private:
    void onDeviceFound(std::shared_ptr<NevDevice> dev);
    void onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    void maybeFinish();

    VantorTableModel m_tableModel;
    NevConnectionChecker m_portChecker;
    NevVantorController m_controller;
    // MAC texts of devices whose check has not answered yet.
    QSet<QString> m_pending;
    bool m_waitElapsed = false;
    bool m_waitForStatus = false;
    bool m_done = false;
};
