// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The discovery frame as a device sees it: "*", code, little-endian
// payload length, payload, CRC-16 over all before it. Requests are cut
// out of datagrams leniently (noise before a marker is skipped, the CRC is
// not checked, a frame cut short is dropped); replies are built whole.
class SimVantorFrame
{
public:
    static constexpr uint8_t Marker = 0x2A;
    static constexpr uint8_t Enquiry = 87;
    static constexpr uint8_t ChangeSettings = 88;
    static constexpr uint8_t Reset = 89;

    uint8_t code = 0;
    QByteArray payload;

    static QList<SimVantorFrame> split(const QByteArray& datagram);
    static QByteArray build(uint8_t code, const QByteArray& payload);
};

// Little-endian fields of a payload; reading past the end gives zeros.
class SimWireReader
{
public:
    explicit SimWireReader(const QByteArray& bytes)
        : m_bytes(bytes)
    { }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    void bytes(uint8_t* dst, int n);

private:
    // A copy (shared, so cheap): readers are often made over a temporary.
    const QByteArray m_bytes;
    int m_pos = 0;
};

class SimWireWriter
{
public:
    void u8(uint8_t v) { m_bytes.append(static_cast<char>(v)); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void bytes(const uint8_t* src, int n) { m_bytes.append(reinterpret_cast<const char*>(src), n); }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
