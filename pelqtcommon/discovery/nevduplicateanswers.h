// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

// Notices, within one search, a serial number or a MAC address answering
// from more than one place: two recorders given one serial, a copied MAC,
// or an impostor. Either way the reply that came first need not be the
// device meant, so callers say so rather than pick one.
class PELQTCOMMON_EXPORT NevDuplicateAnswers
{
public:
    // Takes a reply. Returns the sentence describing a clash that this
    // reply makes new (or makes longer), else an empty text.
    QString note(const NevDevice& device);
    // A new search: what answered before says nothing about a move since.
    void clear();

    // Whether this reply's MAC address already answered from another
    // address in this search.
    bool isMovedMac(const NevDevice& device) const;
    // The clash the device is part of, by serial or by MAC; empty when none.
    QString clashOf(const NevDevice& device) const;
    // The places its serial answered from, first first: "10.77.1.5 (MAC
    // 00:..)" each.
    QStringList placesOfSerial(const NevDevice& device) const;
    // The device as each MAC address its serial answered with: every row
    // a clash concerns.
    QList<NevDevice> devicesOfSerial(const NevDevice& device) const;

private:
    struct Place
    {
        uint32_t ip;
        quint64 mac;
        bool operator==(const Place& o) const { return ip == o.ip && mac == o.mac; }
    };
    static quint64 macKey(const NevDevice& device);
    static quint64 serialKey(const NevDevice& device);
    static QString placeText(const Place& place);
    QString serialSentence(quint64 key) const;
    QString macSentence(quint64 mac) const;

    QHash<quint64, QVector<Place>> m_bySerial;
    QHash<quint64, QVector<uint32_t>> m_byMac;
    // Type names by serial key, for the sentence.
    QHash<quint64, QString> m_names;
};
