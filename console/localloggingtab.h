// SPDX-License-Identifier: MIT
#pragma once

#include "logsession.h"
#include "nevdevice.h"
#include "nevjobsettingstag.h"
#include "nevjobsetupcmd.h"
#include "nevstreamcontroller.h"

#include <QMap>
#include <QTimer>
#include <QWidget>

#include <memory>

class LiveSoundPane;
class NevDeviceController;
class PelDutyCyclePane;
class PelRecordControls;
class PelSpecrumProcPane;
class PelWavSettingsPane;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class SampleRateSelector;

// The Local Logging page: the selected recorder's job settings in the
// shared panes, Apply to send them and see what the recorder kept, and
// logging its live stream into WAV files in a folder on this computer.
class LocalLoggingTab : public QWidget
{
    Q_OBJECT

public:
    explicit LocalLoggingTab(QWidget* parent = nullptr);
    ~LocalLoggingTab() override;

    // The window's command channel, through which settings go and come
    // back; it must outlive the tab.
    void setDeviceController(NevDeviceController* controller);
    // The selected recorder; null when none is. Logging to another
    // recorder goes on until it is stopped.
    void setRecorder(std::shared_ptr<NevDevice> device);

    // The settings the panes show now, as a job setup would send them:
    // every setting the recorder holds, and those the user has changed.
    JobSettingsMap shownSettings() const;
    void setOutputFolder(const QString& path);
    QString outputFolder() const;

    void startLogging();
    void stopLogging();
    bool isLogging() const { return m_session && m_session->isRunning(); }
    const LogSession* logSession() const { return m_session.get(); }

    NevStreamController& streamController() { return m_stream; }

signals:
    // Logging has started or ended.
    void loggingChanged(bool logging);

private:
    void buildUi();
    void fillFromSettings(const JobSettingsMap& settings);
    void apply();
    void handleJobSetup(std::shared_ptr<const NevJobSetupCmd> answer);
    void browseFolder();
    void updateRecordDisplay();
    void appendLog(const QString& text);
    void updateEnabled();
    // Values of the keys the panes edit, as they stand.
    QMap<JobTagKey, int64_t> paneValues() const;

    NevDeviceController* m_controller = nullptr;
    std::shared_ptr<NevDevice> m_device;
    NevStreamController m_stream;
    std::unique_ptr<LogSession> m_session;
    QTimer m_displayTimer;
    // What the panes showed after the last fill, and what was sent.
    QMap<JobTagKey, int64_t> m_filled;
    JobSettingsMap m_sent;
    bool m_applyPending = false;

    SampleRateSelector* m_rate = nullptr;
    PelWavSettingsPane* m_wav = nullptr;
    PelSpecrumProcPane* m_spectrum = nullptr;
    PelDutyCyclePane* m_dutyCycle = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_confirmed = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QSpinBox* m_fileLength = nullptr;
    PelRecordControls* m_record = nullptr;
    QPushButton* m_startStop = nullptr;
    QLabel* m_logStatus = nullptr;
    QPlainTextEdit* m_log = nullptr;
    // The live level meter and spectrogram of the stream.
    LiveSoundPane* m_livePane = nullptr;
};
