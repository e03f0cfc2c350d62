// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevfieldcursor.h"

#include "nevdeviceinfochunk.h"

// What both versions of the device information carry, in their first 12
// bytes; version 1 adds the channel after them.
class NVIFACE_EXPORT NevDeviceInfoChunkCommon : public NevDeviceInfoChunk
{
public:
    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint8_t model() const override { return m_model; }
    const uint8_t* fwVer() const override { return m_fwVer; }
    uint16_t serialNo() const override { return m_serialNo; }
    int16_t sensitivity() const override { return m_sensitivity; }

protected:
    void readCommon(NevFieldCursor& in);

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint8_t m_model = 0;
    uint8_t m_fwVer[3] = {};
    uint16_t m_serialNo = 0;
    int16_t m_sensitivity = 0;
};
