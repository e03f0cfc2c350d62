// SPDX-License-Identifier: MIT
#include "nevdevice.h"

#include "nevenquirecmd.h"
#include "pelpeertext.h"

#include <sstream>

NevDevice::NevDevice(
    uint16_t serial, t_eDEVICE_TYPE devType, const PelNetHostInfo& netHostInfo, const JobSettingsMap& jobSettings)
    : m_netHostInfo(netHostInfo)
    , m_jobSettings(jobSettings)
{
    m_info.serial = serial;
    m_info.devType = devType;
}

bool NevDevice::operator==(const NevDevice& other) const
{
    return m_info.serial == other.m_info.serial && m_info.devType == other.m_info.devType;
}

bool NevDevice::hasWebserver() const
{
    return m_info.devType == DEV_HYDREL_HF || m_info.devType == DEV_HYDREL_AF || m_info.devType == DEV_BASE_CONTROLLER;
}

std::string NevDevice::friendlyName() const
{
    return NevUtil::deviceTypeStr(m_info.devType) + " #" + std::to_string(m_info.serial);
}

// The recorder's own strings are shown escaped: the lines are for a log.
std::string NevDevice::toString() const
{
    std::ostringstream out;
    out << "----------- NevDevice ---------- "
        << "Serial: " << m_info.serial << '\n'
        << "Link type: " << int(m_info.linkType) << '\n'
        << "FirmwareVer: " << PelPeerText::shown(m_info.firmwareVer) << '\n'
        << "Build Date: " << PelPeerText::shown(m_info.buildDate) << '\n'
        << "Device Type: " << int(m_info.devType) << '\n'
        << "Status: " << int(m_info.status) << '\n'
        << "Enq.Version: " << int(m_info.enqVersion) << '\n'
        << "Sensitivity: " << m_info.sensitivity << '\n'
        << "FirmwareRel: " << PelPeerText::shown(m_info.firmwareRel) << '\n'
        << "Model: " << PelPeerText::shown(m_info.modelString) << '\n'
        << "Temperature: " << m_info.temperature << '\n'
        << "Batt Stat: " << int(m_info.battStat) << '\n'
        << "Batt %: " << int(m_info.battPercent) << '\n';
    return out.str();
}

void NevDevice::updateDeviceInfo(const NevEnquireCmd& cmd)
{
    // Network settings, job settings, reachability and the interface it was
    // found on come from elsewhere and stay as they are.
    m_info = cmd.info();
}
