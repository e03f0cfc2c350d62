// SPDX-License-Identifier: MIT
#pragma once

#include "nevdevicecodes.h"
#include "nevutil.h"

#include <cstdint>
#include <string>

// What a device tells about itself in its enquiry response, as the device
// record keeps it. The response and the record hold one of these, so a
// field added here reaches both and updateDeviceInfo() takes it over whole.
// Status 2 is what a record shows before any response has come; a response
// always overwrites it with the device's own byte.
struct NevDeviceInfo
{
    uint16_t serial = 0;
    t_eDEVICE_TYPE devType = DEV_NONE;
    std::string firmwareVer;
    std::string buildDate;
    NevDeviceStatus status = NevDeviceStatus(2);
    uint8_t enqVersion = 0;
    int16_t sensitivity = 0;
    int16_t temperature = 0;
    uint16_t humidity = 0;
    NevBattStatus battStat = NevBattStatus(0);
    uint8_t battPercent = 0;
    uint8_t hardwareRev = 0;
    NevLinkType linkType = NevLinkType(0);
    std::string firmwareRel;
    std::string modelString;
};
