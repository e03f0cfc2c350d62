// SPDX-License-Identifier: MIT
#include "nevenquirecmd.h"

#include "nevwirefields.h"

#include <vector>

namespace {

// A fixed-width text field: ends at the first NUL or at the field's end.
std::string textField(ByteStream* stream, size_t width)
{
    char fixed[32] = {};
    std::vector<char> large;
    char* bytes = fixed;
    if (width > sizeof(fixed)) {
        large.assign(width, '\0');
        bytes = large.data();
    }
    stream->take(bytes, width);
    size_t length = 0;
    while (length < width && bytes[length] != '\0')
        ++length;
    return std::string(bytes, length);
}

} // namespace

void NevEnquireCmd::serialize(size_t*, uint8_t*) const
{
    // The enquiry command has no body.
}

NevEnquireCmd* NevEnquireCmd::deserialize(ByteStream* stream)
{
    auto* cmd = new NevEnquireCmd;
    cmd->m_serial = NevWire::get<uint16_t>(stream);
    cmd->m_firmwareVer = textField(stream, 8);
    cmd->m_buildDate = textField(stream, 18);
    cmd->m_devType = t_eDEVICE_TYPE(NevWire::get<uint8_t>(stream));
    cmd->m_status = NevDeviceStatus(NevWire::get<uint8_t>(stream));
    NevWire::get<uint16_t>(stream); // reserved
    cmd->m_enqVersion = NevWire::get<uint8_t>(stream);

    const int sections = cmd->m_enqVersion < KnownSections ? cmd->m_enqVersion : KnownSections;
    for (int section = 0; section < sections; ++section) {
        switch (section) {
        case 0:
            cmd->m_sensitivity = NevWire::get<int16_t>(stream);
            break;
        case 1:
            break; // carries no bytes
        case 2:
            cmd->m_temperature = NevWire::get<int16_t>(stream);
            cmd->m_humidity = NevWire::get<uint16_t>(stream);
            cmd->m_battStat = NevBattStatus(NevWire::get<uint8_t>(stream));
            cmd->m_battPercent = NevWire::get<uint8_t>(stream);
            cmd->m_hardwareRev = NevWire::get<uint8_t>(stream);
            cmd->m_linkType = NevLinkType(NevWire::get<uint8_t>(stream));
            break;
        case 3:
            cmd->m_firmwareRel = textField(stream, 8);
            cmd->m_syncStat = NevWire::get<uint8_t>(stream);
            cmd->m_timeSrc = NevWire::get<uint8_t>(stream);
            break;
        case 4:
            cmd->m_modelString = textField(stream, stream->bytesAvailable());
            break;
        }
    }
    return cmd;
}
