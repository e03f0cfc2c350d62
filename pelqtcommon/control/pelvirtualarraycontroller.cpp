// SPDX-License-Identifier: MIT
#include "pelvirtualarraycontroller.h"

#include "nevcontrolmetatypes.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "pelmetatypes.h"
#include "pelqtdiagnostics.h"

#include <QDebug>

PelVirtualArrayController::PelVirtualArrayController(QObject* parent)
    : QObject(parent)
{
    registerPelMetaTypes();
    registerControlMetaTypes();
    m_streamThread.setObjectName("PelVirtualArray streams");
    m_mergerThread.setObjectName("PelVirtualArray merger");

    connect(&m_discovery, &NevVantorController::deviceFound, this, &PelVirtualArrayController::handleVantorDevice);
    initJobSettings();
    m_merger.moveToThread(&m_mergerThread);
    m_streamThread.start();
    m_mergerThread.start();
}

PelVirtualArrayController::~PelVirtualArrayController()
{
    // The stream controllers go with the stream thread (finished() runs
    // their deferred deletion there); the merger outlives its thread's loop
    // and is destroyed with this object.
    m_streamThread.quit();
    m_mergerThread.quit();
    // Both waits must end before the members are destroyed, since destroying a running QThread
    // aborts the program.
    m_streamThread.wait();
    m_mergerThread.wait();
    m_streamControllers.clear();
}

void PelVirtualArrayController::initJobSettings()
{
    m_jobSettings.clear();
    m_jobSettings[TAG_SPEC_LOG_LEN] = std::make_shared<NevSpecLogLenTag>(1u);
    m_jobSettings[TAG_SPEC_LOG_MODE] = std::make_shared<NevSpecLogModeTag>(LOG_MODE_OFF);
}

void PelVirtualArrayController::setDevices(const QList<uint16_t>& serials)
{
    // Only the list changes: controllers already made for earlier serials stay in their maps.
    m_devices = serials;
}

uint8_t PelVirtualArrayController::getChannel(uint16_t serial) const
{
    // A serial listed twice gets its first position: in {1234, 1490, 1234}, 1234 is channel 1 and
    // 1490 is channel 2.
    const int index = m_devices.indexOf(serial);
    // Channels are one byte; a member beyond 255 has none.
    return index < 0 || index >= 255 ? 0 : uint8_t(index + 1);
}

void PelVirtualArrayController::connectAllDevices()
{
    m_discovery.netEnquire(NevDevice());
}

void PelVirtualArrayController::setStreamEnabled(NevPort, bool enabled)
{
    // Read only when a recorder confirms its settings, so switching it off leaves running streams
    // alone; requestStopStreams stops those.
    m_streamEnabled = enabled;
}

void PelVirtualArrayController::setJobSettings(const JobSettingsMap& settings)
{
    // The whole map is replaced, so a default tag missing from settings is no longer sent.
    m_jobSettings = settings;
}

std::shared_ptr<NevDeviceController> PelVirtualArrayController::deviceController(uint16_t serial) const
{
    return m_deviceControllers.value(serial);
}

NevStreamController* PelVirtualArrayController::streamController(uint16_t serial) const
{
    return m_streamControllers.value(serial);
}

void PelVirtualArrayController::handleVantorDevice(std::shared_ptr<NevDevice> spDev)
{
    if (!spDev)
        return;
    const int position = m_devices.indexOf(spDev->serial());
    if (position < 0)
        return;
    pelCDebug(control) << "Channel " << position
                       << " Device found... :" << QString::fromStdString(spDev->friendlyName());
    if (spDev->devType() != m_targetDeviceType)
        return;

    if (const auto existing = m_deviceControllers.value(spDev->serial())) {
        existing->sendJobSetup(m_jobSettings);
        return;
    }

    auto controller = std::make_shared<NevDeviceController>(spDev);
    m_deviceControllers.insert(spDev->serial(), controller);
    connect(controller.get(), &NevDeviceController::channelOpen, this, &PelVirtualArrayController::handleChannelOpen);
    connect(controller.get(), &NevDeviceController::jobSetupChanged, this,
        &PelVirtualArrayController::handleJobSettingsChange);
    controller->openChannel(CHANNEL_CNC);
}

void PelVirtualArrayController::handleChannelOpen(NevChannel commChan)
{
    if (commChan != CHANNEL_CNC)
        return;
    // sender() tells which recorder's channel opened; called directly rather than by a signal,
    // this slot sends nothing.
    if (auto* controller = qobject_cast<NevDeviceController*>(sender()))
        controller->sendJobSetup(m_jobSettings);
}

void PelVirtualArrayController::handleJobSettingsChange(const NevDevice& device)
{
    pelCDebug(control) << "Device connected:" << QString::fromStdString(device.friendlyName());
    emit deviceReady(device);
    if (!m_streamEnabled)
        return;

    if (m_streamControllers.contains(device.serial())) {
        // The signal has no addressee: startStream runs on every stream controller made so far,
        // not just this recorder's.
        emit requestStartStreams();
        return;
    }

    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    auto* stream = new NevStreamController(PORT_STREAM);
    m_streamControllers.insert(device.serial(), stream);
    pelCDebug(control) << "Create controller for " << device.serial();
    // Set before the move, while a direct call from this thread is still allowed.
    stream->setIpAddr(QString::fromStdString(device.netHostInfo().ipAddress().toString()));
    stream->moveToThread(&m_streamThread);
    connect(&m_streamThread, &QThread::finished, stream, &QObject::deleteLater);
    connect(this, &PelVirtualArrayController::requestStartStreams, stream, &NevStreamController::startStream);
    connect(this, &PelVirtualArrayController::requestStopStreams, stream, &NevStreamController::stopStream);
    connect(stream, &NevStreamController::streamData, &m_merger, &NevWavStreamMerger::handleWavData);
    connect(stream, &NevStreamController::eventHeader, &m_merger, &NevWavStreamMerger::handleWavEventHdr);
    emit requestStartStreams();
}
