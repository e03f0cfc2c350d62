#pragma once

#include "nevdevice.h"
#include "nevstreamcontroller.h"

#include <QWidget>

#include <memory>

class NevDeviceController;
class PelDutyCyclePane;
class PelRecordControls;
class PelSpecrumProcPane;
class PelWavSettingsPane;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SampleRateSelector;

// The Local Logging page: the selected recorder's job settings in the
// shared panes, Apply to send them, and logging its live stream into WAV
// files in a folder on this computer.
class LocalLoggingTab : public QWidget
{
    Q_OBJECT

public:
    explicit LocalLoggingTab(QWidget* parent = nullptr);
    ~LocalLoggingTab() override;

    // The window's command channel, through which settings go and come
    // back; it must outlive the tab.
    void setDeviceController(NevDeviceController* controller);
    // The selected recorder; null when none is.
    void setRecorder(std::shared_ptr<NevDevice> device);

    NevStreamController& streamController() { return m_stream; }

private:
    void buildUi();

    NevDeviceController* m_controller = nullptr;
    std::shared_ptr<NevDevice> m_device;
    NevStreamController m_stream;

    SampleRateSelector* m_rate = nullptr;
    PelWavSettingsPane* m_wav = nullptr;
    PelSpecrumProcPane* m_spectrum = nullptr;
    PelDutyCyclePane* m_dutyCycle = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_confirmed = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    PelRecordControls* m_record = nullptr;
    QPushButton* m_startStop = nullptr;
    QLabel* m_logStatus = nullptr;
    // The live level meter and spectrogram of the stream.
    QWidget* m_livePane = nullptr;
};
