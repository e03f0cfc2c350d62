// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevdevicecodes.h"
#include "nevdeviceinfo.h"
#include "nevjobsettingstag.h"
#include "nevnetworkstatus.h"
#include "nevutil.h"
#include "pelipaddr.h"
#include "pelnethostinfo.h"

#include <cstdint>
#include <string>

// A forward declaration is enough because the command is only taken by reference here;
// nevdevice.cpp includes the full definition.
class NevEnquireCmd;

// What the desktop knows of one device. Two records are the same device
// when serial and type match; the device table keys rows by MAC address
// instead, so both identities are in use.
class NVIFACE_EXPORT NevDevice
{
public:
    NevDevice() = default;
    NevDevice(uint16_t serial, t_eDEVICE_TYPE devType, const PelNetHostInfo& netHostInfo,
        const JobSettingsMap& jobSettings = JobSettingsMap());

    bool operator==(const NevDevice& other) const;
    // Defined through operator== so that the two cannot disagree.
    bool operator!=(const NevDevice& other) const { return !(*this == other); }

    uint16_t serial() const { return m_info.serial; }
    void setSerial(uint16_t serial) { m_info.serial = serial; }
    t_eDEVICE_TYPE devType() const { return m_info.devType; }
    void setDevType(t_eDEVICE_TYPE devType) { m_info.devType = devType; }
    std::string firmwareVer() const { return m_info.firmwareVer; }
    void setFirmwareVer(const std::string& text) { m_info.firmwareVer = text; }
    std::string buildDate() const { return m_info.buildDate; }
    void setBuildDate(const std::string& text) { m_info.buildDate = text; }
    NevDeviceStatus status() const { return m_info.status; }
    void setStatus(NevDeviceStatus status) { m_info.status = status; }
    uint8_t enqVersion() const { return m_info.enqVersion; }
    void setEnqVersion(uint8_t version) { m_info.enqVersion = version; }
    int16_t sensitivity() const { return m_info.sensitivity; }
    void setSensitivity(int16_t value) { m_info.sensitivity = value; }
    int16_t temperature() const { return m_info.temperature; }
    void setTemperature(int16_t value) { m_info.temperature = value; }
    uint16_t humidity() const { return m_info.humidity; }
    void setHumidity(uint16_t value) { m_info.humidity = value; }
    NevBattStatus battStat() const { return m_info.battStat; }
    void setBattStat(NevBattStatus status) { m_info.battStat = status; }
    uint8_t battPercent() const { return m_info.battPercent; }
    void setBattPercent(uint8_t percent) { m_info.battPercent = percent; }
    uint8_t hardwareRev() const { return m_info.hardwareRev; }
    void setHardwareRev(uint8_t rev) { m_info.hardwareRev = rev; }
    NevLinkType linkType() const { return m_info.linkType; }
    void setLinkType(NevLinkType type) { m_info.linkType = type; }
    std::string firmwareRel() const { return m_info.firmwareRel; }
    void setFirmwareRel(const std::string& text) { m_info.firmwareRel = text; }
    std::string modelString() const { return m_info.modelString; }
    void setModelString(const std::string& text) { m_info.modelString = text; }
    const PelNetHostInfo& netHostInfo() const { return m_netHostInfo; }
    void setNetHostInfo(const PelNetHostInfo& info) { m_netHostInfo = info; }
    const JobSettingsMap& jobSettings() const { return m_jobSettings; }
    void setJobSettings(const JobSettingsMap& settings) { m_jobSettings = settings; }
    NevNetworkStatus netStat() const { return m_netStat; }
    void setNetStat(const NevNetworkStatus& stat) { m_netStat = stat; }
    PelIpAddr commsIfaceAddr() const { return m_commsIfaceAddr; }
    void setCommsIfaceAddr(const PelIpAddr& addr) { m_commsIfaceAddr = addr; }
    // Answered only an enquiry sent to its own address, no broadcast of
    // ours: a router lies between, so whatever is meant for it is sent to
    // that address.
    bool isRouted() const { return m_routed; }
    void setRouted(bool routed) { m_routed = routed; }

    // Types 5, 7 and 8 serve a web page.
    bool hasWebserver() const;
    // "Hydrel HF #1234"
    std::string friendlyName() const;
    // A dump for people to read, one field to a line; humidity, hardware revision, network
    // settings, job settings and reachability are not in it.
    std::string toString() const;

    const NevDeviceInfo& deviceInfo() const { return m_info; }
    void updateDeviceInfo(const NevEnquireCmd& cmd);

private:
    NevDeviceInfo m_info;
    PelNetHostInfo m_netHostInfo;
    JobSettingsMap m_jobSettings;
    NevNetworkStatus m_netStat = NetStatusUnknown;
    PelIpAddr m_commsIfaceAddr;
    bool m_routed = false;
};
