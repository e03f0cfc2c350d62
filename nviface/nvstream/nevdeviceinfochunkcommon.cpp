// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkcommon.h"

// Reads the leading 12 bytes both versions share, leaving the cursor where version 1 finds its
// channel.
void NevDeviceInfoChunkCommon::readCommon(NevFieldCursor& in)
{
    m_typecode = in.get<uint8_t>();
    m_version = in.get<uint8_t>();
    in.skip(2);
    m_model = in.get<uint8_t>();
    in.bytes(m_fwVer, sizeof(m_fwVer));
    m_serialNo = in.get<uint16_t>();
    m_sensitivity = in.get<int16_t>();
}
