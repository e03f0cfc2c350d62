// SPDX-License-Identifier: MIT
#include "nevduplicateanswers.h"

#include "nevutil.h"
#include "pelipaddr.h"
#include "pelmacaddr.h"

#include <QStringList>

namespace {

// Records the addresses each MAC answered from and, for each pair of device type and serial, the
// places (address and MAC) it answered from, both in order of arrival and without repeats. note
// fills these tables and returns text only when a reply adds to a clash. The const queries read
// the same tables, so they know only replies already noted, until clear empties them.
QString ipText(uint32_t ip)
{
    return QString::fromStdString(PelIpAddr(ip).toString());
}

PelMacAddr macOf(quint64 key)
{
    uint8_t octets[6];
    // Filled from the last octet, as the key's low byte comes off first: 0x010203040506 gives 01,
    // 02 up to 06.
    for (int i = 5; i >= 0; --i, key >>= 8)
        octets[i] = uint8_t(key);
    return PelMacAddr(octets);
}

QString macText(quint64 key)
{
    return QString::fromStdString(macOf(key).toString());
}

} // namespace

quint64 NevDuplicateAnswers::macKey(const NevDevice& device)
{
    return device.netHostInfo().macAddress().key();
}

quint64 NevDuplicateAnswers::serialKey(const NevDevice& device)
{
    // The serial fills the low 16 bits and the type sits above, so equal serials on different
    // types never clash. Type 2 with serial 1234 gives 132306, and masking with 0xFFFF returns
    // 1234.
    return (quint64(device.devType()) << 16) | device.serial();
}

QString NevDuplicateAnswers::placeText(const Place& place)
{
    return QStringLiteral("%1 (MAC %2)").arg(ipText(place.ip), macText(place.mac));
}

QString NevDuplicateAnswers::note(const NevDevice& device)
{
    const uint32_t ip = device.netHostInfo().ipAddress().toInt();
    const quint64 mac = macKey(device);
    QStringList said;

    QVector<uint32_t>& ips = m_byMac[mac];
    if (!ips.contains(ip)) {
        // Appended before the sentence is built, because macSentence reads the list back from the
        // table.
        ips.append(ip);
        if (ips.size() > 1)
            said << macSentence(mac);
    }
    const quint64 serial = serialKey(device);
    QVector<Place>& places = m_bySerial[serial];
    const Place place {ip, mac};
    if (!places.contains(place)) {
        places.append(place);
        m_names.insert(serial, QString::fromStdString(NevUtil::deviceTypeStr(device.devType())));
        // A MAC answering from two addresses is said once, above.
        bool newMac = true;
        // Stops short of the last entry, which is the place just appended and would always match
        // its own MAC.
        for (int i = 0; i + 1 < places.size(); ++i)
            newMac = newMac && places[i].mac != mac;
        if (places.size() > 1 && newMac)
            said << serialSentence(serial);
    }
    return said.join(QLatin1Char('\n'));
}

void NevDuplicateAnswers::clear()
{
    m_bySerial.clear();
    m_byMac.clear();
    m_names.clear();
}

bool NevDuplicateAnswers::isMovedMac(const NevDevice& device) const
{
    const auto it = m_byMac.constFind(macKey(device));
    // Compares with the first address only, so the answer is the same before and after note takes
    // this reply.
    return it != m_byMac.cend() && !it->isEmpty() && it->first() != device.netHostInfo().ipAddress().toInt();
}

QString NevDuplicateAnswers::clashOf(const NevDevice& device) const
{
    QStringList text;
    const quint64 mac = macKey(device);
    if (m_byMac.value(mac).size() > 1)
        text << macSentence(mac);
    const quint64 serial = serialKey(device);
    QVector<quint64> macs;
    for (const Place& p : m_bySerial.value(serial)) {
        if (!macs.contains(p.mac))
            macs.append(p.mac);
    }
    // Counts MACs, not places: one MAC at two addresses makes two places but is already covered by
    // macSentence.
    if (macs.size() > 1)
        text << serialSentence(serial);
    return text.join(QLatin1Char('\n'));
}

QStringList NevDuplicateAnswers::placesOfSerial(const NevDevice& device) const
{
    QStringList places;
    for (const Place& p : m_bySerial.value(serialKey(device)))
        places << placeText(p);
    return places;
}

QList<NevDevice> NevDuplicateAnswers::devicesOfSerial(const NevDevice& device) const
{
    QList<NevDevice> devices;
    QVector<quint64> macs;
    for (const Place& p : m_bySerial.value(serialKey(device))) {
        if (macs.contains(p.mac))
            continue;
        macs.append(p.mac);
        // Each copy keeps the caller's address and differs only in its MAC.
        NevDevice other = device;
        PelNetHostInfo info = other.netHostInfo();
        info.setMacAddress(macOf(p.mac));
        other.setNetHostInfo(info);
        devices.append(other);
    }
    return devices;
}

QString NevDuplicateAnswers::serialSentence(quint64 key) const
{
    QStringList places;
    QVector<quint64> macs;
    for (const Place& p : m_bySerial.value(key)) {
        places << placeText(p);
        if (!macs.contains(p.mac))
            macs.append(p.mac);
    }
    return QStringLiteral("Serial %1 (%2) answers from %3 devices: %4.")
        .arg(key & 0xFFFF)
        .arg(m_names.value(key))
        .arg(macs.size())
        .arg(places.join(QStringLiteral(", ")));
}

QString NevDuplicateAnswers::macSentence(quint64 mac) const
{
    QStringList addresses;
    for (uint32_t ip : m_byMac.value(mac))
        addresses << ipText(ip);
    return QStringLiteral("MAC %1 answers from %2 addresses: %3.")
        .arg(macText(mac))
        .arg(addresses.size())
        .arg(addresses.join(QStringLiteral(", ")));
}
