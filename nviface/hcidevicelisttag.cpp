#include "hcidevicelisttag.h"

#include <algorithm>
#include <cstring>

HciDeviceListTag::HciDeviceListTag()
    : NevJobSettingsTag(TAG_HCI_DEVICE_LIST)
{
}

HciDeviceListTag::HciDeviceListTag(const std::vector<uint16_t>& devices)
    : NevJobSettingsTag(TAG_HCI_DEVICE_LIST)
    , m_devices(devices)
{
}

void HciDeviceListTag::addDevice(uint16_t serial)
{
    m_devices.push_back(serial);
}

void HciDeviceListTag::removeDevice(uint16_t serial)
{
    auto it = std::find(m_devices.begin(), m_devices.end(), serial);
    if (it != m_devices.end())
        m_devices.erase(it);
}

bool HciDeviceListTag::containsDevice(uint16_t serial) const
{
    return std::find(m_devices.begin(), m_devices.end(), serial) != m_devices.end();
}

size_t HciDeviceListTag::valueLength() const
{
    const size_t count = m_devices.size();
    return 2 + 2 * count + (count % 2 ? 2 : 0);
}

size_t HciDeviceListTag::serializedSize() const
{
    return 2 + valueLength();
}

void HciDeviceListTag::serialize(size_t* size, uint8_t* buffer) const
{
    // Both fields are 16 bits wide; a list that long never fits a frame, and
    // senders check serializedSize() first.
    const uint16_t length = static_cast<uint16_t>(valueLength());
    const uint16_t count = static_cast<uint16_t>(m_devices.size());
    uint8_t* p = buffer;
    std::memcpy(p, &length, 2);
    p += 2;
    std::memcpy(p, &count, 2);
    p += 2;
    for (uint16_t serial : m_devices) {
        std::memcpy(p, &serial, 2);
        p += 2;
    }
    if (count % 2) {
        std::memset(p, 0, 2);
        p += 2;
    }
    *size += static_cast<size_t>(p - buffer);
}

HciDeviceListTag* HciDeviceListTag::deserialize(ByteStream* stream)
{
    uint16_t count = 0;
    stream->read(reinterpret_cast<char*>(&count), sizeof(count));
    auto* tag = new HciDeviceListTag;
    while (tag->m_devices.size() < count && stream->bytesAvailable() >= 2) {
        uint16_t serial = 0;
        stream->read(reinterpret_cast<char*>(&serial), sizeof(serial));
        tag->m_devices.push_back(serial);
    }
    return tag;
}
