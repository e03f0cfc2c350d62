// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevcontrolmsgpayload.h"
#include "nevdevicecodes.h"
#include "nevutil.h"

#include <cstdint>
#include <string>

// Device information. The command itself is empty; the response holds a
// fixed part and then as many optional sections as enqVersion() says, so
// older firmware answers with fewer fields. Absent fields are zero, absent
// texts empty.
class NVIFACE_EXPORT NevEnquireCmd : public NevControlMsgPayload, public DeserializationFactory<NevEnquireCmd>
{
public:
    static constexpr uint8_t Code = 0x45;
    // Sections after the fourth carry nothing we read.
    static constexpr int KnownSections = 5;

    NevEnquireCmd() = default;

    uint8_t commandCode() const override { return Code; }
    size_t payloadSize() const override { return 0; }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevEnquireCmd* deserialize(ByteStream* stream);

    uint16_t serial() const { return m_serial; }
    std::string firmwareVer() const { return m_firmwareVer; }
    std::string buildDate() const { return m_buildDate; }
    t_eDEVICE_TYPE devType() const { return m_devType; }
    NevDeviceStatus status() const { return m_status; }
    uint8_t enqVersion() const { return m_enqVersion; }
    int16_t sensitivity() const { return m_sensitivity; }
    int16_t temperature() const { return m_temperature; }
    uint16_t humidity() const { return m_humidity; }
    NevBattStatus battStat() const { return m_battStat; }
    uint8_t battPercent() const { return m_battPercent; }
    uint8_t hardwareRev() const { return m_hardwareRev; }
    NevLinkType linkType() const { return m_linkType; }
    std::string firmwareRel() const { return m_firmwareRel; }
    uint8_t syncStat() const { return m_syncStat; }
    uint8_t timeSrc() const { return m_timeSrc; }
    std::string modelString() const { return m_modelString; }

private:
    uint16_t m_serial = 0;
    std::string m_firmwareVer;
    std::string m_buildDate;
    t_eDEVICE_TYPE m_devType = DEV_NONE;
    NevDeviceStatus m_status = NevDeviceStatus(0);
    uint8_t m_enqVersion = 0;
    int16_t m_sensitivity = 0;
    int16_t m_temperature = 0;
    uint16_t m_humidity = 0;
    NevBattStatus m_battStat = NevBattStatus(0);
    uint8_t m_battPercent = 0;
    uint8_t m_hardwareRev = 0;
    NevLinkType m_linkType = NevLinkType(0);
    std::string m_firmwareRel;
    uint8_t m_syncStat = 0;
    uint8_t m_timeSrc = 0;
    std::string m_modelString;
};
