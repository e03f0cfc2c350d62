#include "localloggingtab.h"

#include "nevdevicecontroller.h"
#include "peldutycyclepane.h"
#include "pelrecordcontrols.h"
#include "pelspecrumprocpane.h"
#include "pelwavsettingspane.h"
#include "samplerateselector.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LocalLoggingTab::LocalLoggingTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabLocalLogging"));
    buildUi();
}

LocalLoggingTab::~LocalLoggingTab() = default;

void LocalLoggingTab::buildUi()
{
    auto* settings = new QGroupBox(tr("Recorder Settings"), this);
    settings->setObjectName(QStringLiteral("gbSettings"));
    settings->setAccessibleName(QStringLiteral("topLevel"));
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* rateRow = new QFormLayout;
    m_rate = new SampleRateSelector(settings);
    m_rate->setObjectName(QStringLiteral("cbSampleRate"));
    rateRow->addRow(tr("Sample Rate:"), m_rate);
    settingsLayout->addLayout(rateRow);
    m_wav = new PelWavSettingsPane(settings);
    settingsLayout->addWidget(m_wav);
    m_spectrum = new PelSpecrumProcPane(settings);
    settingsLayout->addWidget(m_spectrum);
    m_dutyCycle = new PelDutyCyclePane(settings);
    settingsLayout->addWidget(m_dutyCycle);
    auto* applyRow = new QHBoxLayout;
    m_apply = new QPushButton(tr("Apply"), settings);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    m_confirmed = new QLabel(settings);
    m_confirmed->setObjectName(QStringLiteral("lblConfirmed"));
    m_confirmed->setWordWrap(true);
    applyRow->addWidget(m_apply);
    applyRow->addWidget(m_confirmed, 1);
    settingsLayout->addLayout(applyRow);
    settingsLayout->addStretch(1);

    auto* logging = new QGroupBox(tr("Logging"), this);
    logging->setObjectName(QStringLiteral("gbLogging"));
    logging->setAccessibleName(QStringLiteral("topLevel"));
    auto* loggingLayout = new QVBoxLayout(logging);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Output Folder:"), logging));
    m_folder = new QLineEdit(logging);
    m_folder->setObjectName(QStringLiteral("leOutputFolder"));
    folderRow->addWidget(m_folder, 1);
    m_browse = new QPushButton(tr("Browse..."), logging);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    folderRow->addWidget(m_browse);
    loggingLayout->addLayout(folderRow);
    m_record = new PelRecordControls(logging);
    loggingLayout->addWidget(m_record);
    auto* startRow = new QHBoxLayout;
    m_startStop = new QPushButton(tr("Start Logging"), logging);
    m_startStop->setObjectName(QStringLiteral("btnStartStop"));
    m_logStatus = new QLabel(logging);
    m_logStatus->setObjectName(QStringLiteral("lblLogStatus"));
    m_logStatus->setWordWrap(true);
    startRow->addWidget(m_startStop);
    startRow->addWidget(m_logStatus, 1);
    loggingLayout->addLayout(startRow);

    m_livePane = new QWidget(logging);
    m_livePane->setObjectName(QStringLiteral("liveSoundPane"));
    loggingLayout->addWidget(m_livePane, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(logging, 1);
}

void LocalLoggingTab::setDeviceController(NevDeviceController* controller)
{
    m_controller = controller;
}

void LocalLoggingTab::setRecorder(std::shared_ptr<NevDevice> device)
{
    m_device = std::move(device);
    m_apply->setEnabled(m_device != nullptr);
}
