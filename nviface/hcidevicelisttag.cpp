// SPDX-License-Identifier: MIT
#include "hcidevicelisttag.h"

#include "nevfieldcursor.h"
#include "nevwirefields.h"

#include <algorithm>

HciDeviceListTag::HciDeviceListTag()
    : NevJobSettingsTag(TAG_HCI_DEVICE_LIST)
{ }

HciDeviceListTag::HciDeviceListTag(const std::vector<uint16_t>& devices)
    : NevJobSettingsTag(TAG_HCI_DEVICE_LIST)
    , m_devices(devices)
{ }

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
    // Three serials give 2 + 6 + 2 = 10 bytes, and 12 with the length field; the pad keeps that
    // total a multiple of four.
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
    const size_t count = m_devices.size();
    // Writing starts at index 0, so buffer must point at this record's own start; *size only grows
    // by the bytes written.
    size_t n = 0;
    NevWire::put<uint16_t>(buffer, &n, static_cast<uint16_t>(valueLength()));
    NevWire::put<uint16_t>(buffer, &n, static_cast<uint16_t>(count));
    for (uint16_t serial : m_devices)
        NevWire::put<uint16_t>(buffer, &n, serial);
    if (count % 2)
        NevWire::put<uint16_t>(buffer, &n, 0);
    *size += n;
}

HciDeviceListTag* HciDeviceListTag::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    const uint16_t count = in.get<uint16_t>();
    auto* tag = new HciDeviceListTag;
    while (tag->m_devices.size() < count && in.remaining() >= 2)
        tag->m_devices.push_back(in.get<uint16_t>());
    return tag;
}
