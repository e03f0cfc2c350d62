// SPDX-License-Identifier: MIT
#pragma once

#include "nevconnectionchecker.h"
#include "nevduplicateanswers.h"
#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "nevport.h"
#include "nevportcheckqueue.h"
#include "nevvantorcontroller.h"
#include "pelmacaddr.h"
#include "pelnethostinfo.h"
#include "vantortablemodel.h"

#include <QElapsedTimer>
#include <QItemSelection>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class ColumnFitter;
class QLabel;
class QLineEdit;
class QModelIndex;
class Ui_MainWindow;
class VantorConfigDialog;

// The finder's one window: the device list with its status colours and
// the actions on the selected device. Handlers are plain member functions
// wired by member-function pointer.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void initializeUi();
    void createConnections();

    void handleDeviceFound(std::shared_ptr<NevDevice> dev);
    // Before the row is touched: a serial or MAC answering from a second
    // place is said, and the row stays where its MAC answered first. The
    // controller hands replies on a slice of the event loop at a time, so
    // a fleet's burst never holds the window for long.
    void handleReply(std::shared_ptr<NevDevice> dev);
    void handleDeviceChanged(std::shared_ptr<NevDevice> dev);
    void handleSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void clearMainTable();
    void updateDevCountDisplay();
    std::shared_ptr<NevDevice> selectedDevice() const;

    void handleStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    void onConfigClicked();
    void onResetClicked();
    void handleDeviceReset(const PelMacAddr& mac);
    void onTblDoubleClicked(const QModelIndex& index);
    void openConfigDialog(const NevDevice& device);
    void onConfigAccepted(const NevDevice& device, const PelNetHostInfo& netHostInfo);
    void openDeviceWebserver(const NevDevice& device);
    void showErrorBox(const QString& errStr);
    // A refused network change: the dialog comes back if the change was
    // typed in it, otherwise the error box.
    void handleChangeError(const QString& errStr);
    void showAboutBox();
    void exportDeviceList();
    // Writes the list to fileName; false (after the error box) when it
    // could not be written whole. A file already there stays as it was
    // unless the new one is complete.
    bool exportToFile(const QString& fileName);
    void refresh();
    // The enquiry: broadcast on every interface, and sent to each address
    // of the targets field when all it holds is good.
    void enquire();
    // Where a command for the device goes: its own address when it sits
    // behind a router, else 0.0.0.0 for a broadcast.
    PelIpAddr commandAddress(const NevDevice& device) const;

    Ui_MainWindow* form() const { return m_ui; }
    VantorTableModel& tableModel() { return m_tableModel; }
    NevVantorController& controller() { return m_controller; }
    NevConnectionChecker& portChecker() { return m_portChecker; }
    NevPortCheckQueue& portChecks() { return m_portChecks; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Checks the targets field as typed.
    void onTargetsEdited(const QString& text);
    void scheduleListLayout();
    void updateListLayout();
    // Widens the window until the table shows every column whole.
    void widenToColumns();
    void runConfigDialog(VantorConfigDialog* dialog);

    // The last change sent from the configuration dialog, until answered.
    struct AskedChange
    {
        NevDevice device;
        PelNetHostInfo typed;
    };
    std::unique_ptr<AskedChange> m_asked;

    Ui_MainWindow* m_ui;
    VantorTableModel m_tableModel;
    NevConnectionChecker m_portChecker;
    NevPortCheckQueue m_portChecks;
    NevVantorController m_controller;
    NevDuplicateAnswers m_duplicates;
    QTimer m_refreshTimer;
    // Row and column sizing runs a few times a second at most while rows
    // keep coming.
    QTimer m_layoutTimer;
    QElapsedTimer m_lastLayout;
    ColumnFitter* m_columnFitter = nullptr;
    QLineEdit* m_targets = nullptr;
    QLabel* m_targetError = nullptr;
    QVector<quint32> m_targetAddresses;
    bool m_targetsGood = true;
};
