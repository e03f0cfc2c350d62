// SPDX-License-Identifier: MIT
#include "nevdevicecontroller.h"

#include "nevcontrolmetatypes.h"
#include "pelqtdiagnostics.h"

#include <QDebug>

NevDeviceController::NevDeviceController(QObject* parent)
    : QObject(parent)
    , m_command(this)
{
    wire();
}

NevDeviceController::NevDeviceController(std::shared_ptr<NevDevice> device, QObject* parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_command(this)
{
    wire();
    aimAtDevice();
}

void NevDeviceController::wire()
{
    // The meta types are registered before the connections that carry them are made.
    registerControlMetaTypes();
    connect(&m_command, &NevCommandController::enquireResponse, this, &NevDeviceController::handleEnquireResp);
    connect(&m_command, &NevCommandController::jobSetupResponse, this, &NevDeviceController::handleJobSetupResp);
    connect(&m_command, &NevCommandController::connectionOpen, this, [this] { emit channelOpen(CHANNEL_CNC); });
    connect(&m_command, &NevCommandController::connectionClosed, this, [this] { emit channelClosed(CHANNEL_CNC); });
}

void NevDeviceController::aimAtDevice()
{
    // Without a device the command controller keeps the address it had.
    if (m_device)
        m_command.setIpAddr(m_device->netHostInfo().ipAddress());
}

void NevDeviceController::setDevice(std::shared_ptr<NevDevice> device)
{
    m_device = std::move(device);
    aimAtDevice();
}

void NevDeviceController::openChannel(NevChannel chan)
{
    if (chan != CHANNEL_CNC)
        return;
    if (!m_device) {
        pelCDebug(control) << "NevDeviceController::openChannel: no device to open a channel to";
        return;
    }
    // The device's address may have changed since it was set.
    aimAtDevice();
    m_command.openConnection();
}

void NevDeviceController::closeChannel(NevChannel chan)
{
    if (chan == CHANNEL_CNC)
        m_command.closeConnection();
}

void NevDeviceController::sendEnquire() const
{
    // The command can live on the stack because sendCommand serialises it into its own frame
    // before returning.
    NevEnquireCmd cmd;
    m_command.sendCommand(cmd);
}

void NevDeviceController::sendJobSetup(const JobSettingsMap& settings) const
{
    NevJobSetupCmd cmd(settings, JOB_SETUP_TAG_BASED);
    m_command.sendCommand(cmd);
}

void NevDeviceController::handleEnquireResp(std::shared_ptr<const NevEnquireCmd> resp)
{
    if (m_device)
        m_device->updateDeviceInfo(*resp);
}

void NevDeviceController::handleJobSetupResp(std::shared_ptr<const NevJobSetupCmd> resp)
{
    if (!m_device)
        return;
    // A rejected setup comes back with no tags: the device then holds none
    // that we know of, and listeners still hear about it.
    m_device->setJobSettings(resp->jobSetup());
    // Emitted after the record is updated, so directly connected slots read the new settings.
    emit jobSetupChanged(*m_device);
}
