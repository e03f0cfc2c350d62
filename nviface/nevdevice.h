// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevdevicecodes.h"
#include "nevjobsettingstag.h"
#include "nevnetworkstatus.h"
#include "nevutil.h"
#include "pelipaddr.h"
#include "pelnethostinfo.h"

#include <cstdint>
#include <string>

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
    bool operator!=(const NevDevice& other) const { return !(*this == other); }

    uint16_t serial() const { return m_serial; }
    void setSerial(uint16_t serial) { m_serial = serial; }
    t_eDEVICE_TYPE devType() const { return m_devType; }
    void setDevType(t_eDEVICE_TYPE devType) { m_devType = devType; }
    std::string firmwareVer() const { return m_firmwareVer; }
    void setFirmwareVer(const std::string& text) { m_firmwareVer = text; }
    std::string buildDate() const { return m_buildDate; }
    void setBuildDate(const std::string& text) { m_buildDate = text; }
    NevDeviceStatus status() const { return m_status; }
    void setStatus(NevDeviceStatus status) { m_status = status; }
    uint8_t enqVersion() const { return m_enqVersion; }
    void setEnqVersion(uint8_t version) { m_enqVersion = version; }
    int16_t sensitivity() const { return m_sensitivity; }
    void setSensitivity(int16_t value) { m_sensitivity = value; }
    int16_t temperature() const { return m_temperature; }
    void setTemperature(int16_t value) { m_temperature = value; }
    uint16_t humidity() const { return m_humidity; }
    void setHumidity(uint16_t value) { m_humidity = value; }
    NevBattStatus battStat() const { return m_battStat; }
    void setBattStat(NevBattStatus status) { m_battStat = status; }
    uint8_t battPercent() const { return m_battPercent; }
    void setBattPercent(uint8_t percent) { m_battPercent = percent; }
    uint8_t hardwareRev() const { return m_hardwareRev; }
    void setHardwareRev(uint8_t rev) { m_hardwareRev = rev; }
    NevLinkType linkType() const { return m_linkType; }
    void setLinkType(NevLinkType type) { m_linkType = type; }
    std::string firmwareRel() const { return m_firmwareRel; }
    void setFirmwareRel(const std::string& text) { m_firmwareRel = text; }
    std::string modelString() const { return m_modelString; }
    void setModelString(const std::string& text) { m_modelString = text; }
    const PelNetHostInfo& netHostInfo() const { return m_netHostInfo; }
    void setNetHostInfo(const PelNetHostInfo& info) { m_netHostInfo = info; }
    const JobSettingsMap& jobSettings() const { return m_jobSettings; }
    void setJobSettings(const JobSettingsMap& settings) { m_jobSettings = settings; }
    NevNetworkStatus netStat() const { return m_netStat; }
    void setNetStat(const NevNetworkStatus& stat) { m_netStat = stat; }
    PelIpAddr commsIfaceAddr() const { return m_commsIfaceAddr; }
    void setCommsIfaceAddr(const PelIpAddr& addr) { m_commsIfaceAddr = addr; }

    // Types 5, 7 and 8 serve a web page.
    bool hasWebserver() const;
    // "Hydrel HF #1234"
    std::string friendlyName() const;
    std::string toString() const;

    void updateDeviceInfo(const NevEnquireCmd& cmd);

private:
    uint16_t m_serial = 0;
    t_eDEVICE_TYPE m_devType = DEV_NONE;
    std::string m_firmwareVer;
    std::string m_buildDate;
    NevDeviceStatus m_status = NevDeviceStatus(2);
    uint8_t m_enqVersion = 0;
    int16_t m_sensitivity = 0;
    int16_t m_temperature = 0;
    uint16_t m_humidity = 0;
    NevBattStatus m_battStat = NevBattStatus(0);
    uint8_t m_battPercent = 0;
    uint8_t m_hardwareRev = 0;
    NevLinkType m_linkType = NevLinkType(0);
    std::string m_firmwareRel;
    std::string m_modelString;
    PelNetHostInfo m_netHostInfo;
    JobSettingsMap m_jobSettings;
    NevNetworkStatus m_netStat = NetStatusUnknown;
    PelIpAddr m_commsIfaceAddr;
};
