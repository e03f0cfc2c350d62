// SPDX-License-Identifier: MIT
#pragma once

#include "nevconnectionchecker.h"
#include "nevdevice.h"
#include "nevdevicecontroller.h"
#include "nevenquirecmd.h"
#include "nevportcheckqueue.h"
#include "nevvantorcontroller.h"
#include "recorderlistmodel.h"
#include "wheelguard.h"

#include <QMainWindow>

#include <memory>

class LocalLoggingTab;
class RemoteFilesTab;
class WavMergeTab;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;

// The console's one window: the recorders that answer discovery on the
// left, the selected one's device information above and its pages
// (Local Logging, Remote Files, WAV Merge) in tabs.
class ConsoleWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ConsoleWindow(QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    // Repeats discovery without emptying the list or touching the selection.
    void refresh();
    std::shared_ptr<NevDevice> selectedRecorder() const { return m_selected; }

    // This reference and the next lead to members, so they must not outlive the window.
    RecorderListModel& recorders() { return m_recorders; }
    NevDeviceController& deviceController() { return m_device; }
    QListView* recorderView() const { return m_list; }
    QTabWidget* tabs() const { return m_tabs; }
    LocalLoggingTab* localLoggingTab() const { return m_logging; }
    RemoteFilesTab* remoteFilesTab() const { return m_remoteFiles; }
    WavMergeTab* wavMergeTab() const { return m_wavMerge; }
    // The device information as shown, by field ("firmware", "battery"...).
    QString infoText(const QString& field) const;

signals:
    // Each text the status bar takes, as it takes it.
    void statusShown(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void handleDeviceFound(std::shared_ptr<NevDevice> device);
    void handleSelection();
    void handleEnquiry(std::shared_ptr<const NevEnquireCmd> answer);
    void handleControlError(NevControlError error);
    void clearInfo();
    void showStatus(const QString& text);
    // Asks before work going on is stopped by closing; true to close.
    bool confirmClose();

    NevVantorController m_discovery;
    NevConnectionChecker m_portChecker;
    NevPortCheckQueue m_portChecks;
    RecorderListModel m_recorders;
    NevDeviceController m_device;
    std::shared_ptr<NevDevice> m_selected;
    WheelGuard m_wheelGuard;

    QListView* m_list = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_recorderCount = nullptr;
    QLabel* m_infoTitle = nullptr;
    QHash<QString, QLabel*> m_info;
    QLabel* m_status = nullptr;
    QTabWidget* m_tabs = nullptr;
    QScrollArea* m_infoArea = nullptr;
    QSplitter* m_rightSplit = nullptr;
    bool m_splitPlaced = false;
    LocalLoggingTab* m_logging = nullptr;
    RemoteFilesTab* m_remoteFiles = nullptr;
    WavMergeTab* m_wavMerge = nullptr;
};
