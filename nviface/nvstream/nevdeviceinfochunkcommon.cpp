// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkcommon.h"

#include "pelendian.h"

void NevDeviceInfoChunkCommon::readCommon(const uint8_t* raw)
{
    m_typecode = raw[0];
    m_version = raw[1];
    m_model = raw[4];
    m_fwVer[0] = raw[5];
    m_fwVer[1] = raw[6];
    m_fwVer[2] = raw[7];
    m_serialNo = PelEndian::loadBE<uint16_t>(raw + 8);
    m_sensitivity = int16_t(PelEndian::loadBE<uint16_t>(raw + 10));
}
