// SPDX-License-Identifier: MIT
#include "nevenquirecmd.h"

#include "nevfieldcursor.h"

void NevEnquireCmd::serialize(size_t*, uint8_t*) const
{
    // The enquiry command has no body.
}

NevEnquireCmd* NevEnquireCmd::deserialize(ByteStream* stream)
{
    auto* cmd = new NevEnquireCmd;
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    cmd->m_info.serial = in.get<uint16_t>();
    cmd->m_info.firmwareVer = in.text(8);
    cmd->m_info.buildDate = in.text(18);
    cmd->m_info.devType = t_eDEVICE_TYPE(in.get<uint8_t>());
    cmd->m_info.status = in.get<NevDeviceStatus>();
    in.skip(2); // reserved
    cmd->m_info.enqVersion = in.get<uint8_t>();

    const int sections = cmd->m_info.enqVersion < KnownSections ? cmd->m_info.enqVersion : KnownSections;
    for (int section = 0; section < sections; ++section) {
        switch (section) {
        case 0:
            cmd->m_info.sensitivity = in.get<int16_t>();
            break;
        case 1:
            break; // carries no bytes
        case 2:
            cmd->m_info.temperature = in.get<int16_t>();
            cmd->m_info.humidity = in.get<uint16_t>();
            cmd->m_info.battStat = in.get<NevBattStatus>();
            cmd->m_info.battPercent = in.get<uint8_t>();
            cmd->m_info.hardwareRev = in.get<uint8_t>();
            cmd->m_info.linkType = in.get<NevLinkType>();
            break;
        case 3:
            cmd->m_info.firmwareRel = in.text(8);
            cmd->m_syncStat = in.get<uint8_t>();
            cmd->m_timeSrc = in.get<uint8_t>();
            break;
        case 4:
            cmd->m_info.modelString = in.text(in.remaining());
            break;
        }
    }
    return cmd;
}
