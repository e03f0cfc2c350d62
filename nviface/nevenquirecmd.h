// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevcontrolmsgpayload.h"
#include "nevdevicecodes.h"
#include "nevdeviceinfo.h"
#include "nevutil.h"

#include <cstdint>
#include <string>

// Device information. The command itself is empty; the response holds a
// fixed part and then as many optional sections as enqVersion() says, so
// older firmware answers with fewer fields. Absent fields are zero, absent
// texts empty, the fixed part included: a cut response leaves no default.
class NVIFACE_EXPORT NevEnquireCmd : public NevControlMsgPayload, public DeserializationFactory<NevEnquireCmd>
{
public:
    // The reply comes back under the same code, by which NevControlProcessor picks this class's
    // deserialize(). It is the ASCII letter E.
    static constexpr uint8_t Code = 0x45;
    // Sections after the fourth carry nothing we read.
    static constexpr int KnownSections = 5;

    NevEnquireCmd() = default;

    uint8_t commandCode() const override { return Code; }
    // Must agree with the empty serialize(); the whole frame is then 4 header bytes + 0 + 2 CRC
    // bytes = 6.
    size_t payloadSize() const override { return 0; }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevEnquireCmd* deserialize(ByteStream* stream);

    uint16_t serial() const { return m_info.serial; }
    std::string firmwareVer() const { return m_info.firmwareVer; }
    std::string buildDate() const { return m_info.buildDate; }
    t_eDEVICE_TYPE devType() const { return m_info.devType; }
    NevDeviceStatus status() const { return m_info.status; }
    uint8_t enqVersion() const { return m_info.enqVersion; }
    int16_t sensitivity() const { return m_info.sensitivity; }
    int16_t temperature() const { return m_info.temperature; }
    uint16_t humidity() const { return m_info.humidity; }
    NevBattStatus battStat() const { return m_info.battStat; }
    uint8_t battPercent() const { return m_info.battPercent; }
    uint8_t hardwareRev() const { return m_info.hardwareRev; }
    NevLinkType linkType() const { return m_info.linkType; }
    std::string firmwareRel() const { return m_info.firmwareRel; }
    const NevDeviceInfo& info() const { return m_info; }
    uint8_t syncStat() const { return m_syncStat; }
    uint8_t timeSrc() const { return m_timeSrc; }
    std::string modelString() const { return m_info.modelString; }

private:
    NevDeviceInfo m_info;
    uint8_t m_syncStat = 0;
    uint8_t m_timeSrc = 0;
};
