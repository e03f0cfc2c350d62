// SPDX-License-Identifier: MIT
#include "nevdevice.h"

#include "nevenquirecmd.h"
#include "pelpeertext.h"

#include <sstream>

NevDevice::NevDevice(
    uint16_t serial, t_eDEVICE_TYPE devType, const PelNetHostInfo& netHostInfo, const JobSettingsMap& jobSettings)
    : m_serial(serial)
    , m_devType(devType)
    , m_netHostInfo(netHostInfo)
    , m_jobSettings(jobSettings)
{ }

bool NevDevice::operator==(const NevDevice& other) const
{
    return m_serial == other.m_serial && m_devType == other.m_devType;
}

bool NevDevice::hasWebserver() const
{
    return m_devType == DEV_HYDREL_HF || m_devType == DEV_HYDREL_AF || m_devType == DEV_BASE_CONTROLLER;
}

std::string NevDevice::friendlyName() const
{
    return NevUtil::deviceTypeStr(m_devType) + " #" + std::to_string(m_serial);
}

// The recorder's own strings are shown escaped: the lines are for a log.
std::string NevDevice::toString() const
{
    std::ostringstream out;
    out << "----------- NevDevice ---------- "
        << "Serial: " << m_serial << '\n'
        << "Link type: " << int(m_linkType) << '\n'
        << "FirmwareVer: " << PelPeerText::shown(m_firmwareVer) << '\n'
        << "Build Date: " << PelPeerText::shown(m_buildDate) << '\n'
        << "Device Type: " << int(m_devType) << '\n'
        << "Status: " << int(m_status) << '\n'
        << "Enq.Version: " << int(m_enqVersion) << '\n'
        << "Sensitivity: " << m_sensitivity << '\n'
        << "FirmwareRel: " << PelPeerText::shown(m_firmwareRel) << '\n'
        << "Model: " << PelPeerText::shown(m_modelString) << '\n'
        << "Temperature: " << m_temperature << '\n'
        << "Batt Stat: " << int(m_battStat) << '\n'
        << "Batt %: " << int(m_battPercent) << '\n';
    return out.str();
}

void NevDevice::updateDeviceInfo(const NevEnquireCmd& cmd)
{
    // Network settings, job settings, reachability and the interface it was
    // found on come from elsewhere and stay as they are.
    m_serial = cmd.serial();
    m_devType = cmd.devType();
    m_firmwareVer = cmd.firmwareVer();
    m_buildDate = cmd.buildDate();
    m_status = cmd.status();
    m_enqVersion = cmd.enqVersion();
    m_sensitivity = cmd.sensitivity();
    m_temperature = cmd.temperature();
    m_humidity = cmd.humidity();
    m_battStat = cmd.battStat();
    m_battPercent = cmd.battPercent();
    m_hardwareRev = cmd.hardwareRev();
    m_linkType = cmd.linkType();
    m_firmwareRel = cmd.firmwareRel();
    m_modelString = cmd.modelString();
}
