// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevjobsettingstag.h"

#include <cstdint>
#include <vector>

// The serial numbers of the devices attached to a base controller, in the
// order they were added. On the wire: count, serials, and a zero pad after
// an odd count so that the value stays a multiple of four bytes.
class NVIFACE_EXPORT HciDeviceListTag : public NevJobSettingsTag, public DeserializationFactory<HciDeviceListTag>
{
public:
    static constexpr JobTagKey tagKey = TAG_HCI_DEVICE_LIST;

    HciDeviceListTag();
    explicit HciDeviceListTag(const std::vector<uint16_t>& devices);

    const std::vector<uint16_t>& deviceList() const { return m_devices; }
    void addDevice(uint16_t serial);
    // Removes the first occurrence only; a serial may be listed twice.
    void removeDevice(uint16_t serial);
    bool containsDevice(uint16_t serial) const;

    void serialize(size_t* size, uint8_t* buffer) const override;
    size_t serializedSize() const override;

    // Takes no more serials than the stream holds, whatever the count says.
    // The pad is left unread: the list has the highest key, so it is the last
    // record of a job setup and nothing follows that could be misread.
    static HciDeviceListTag* deserialize(ByteStream* stream);

private:
    size_t valueLength() const;

    std::vector<uint16_t> m_devices;
};
