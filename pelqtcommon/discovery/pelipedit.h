// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelipaddr.h"
#include "pelipoctet.h"

#include <QFrame>
#include <QList>

#include <cstdint>

class QLineEdit;
class PelIpOctetEdit;

// An IPv4 address or subnet mask entered as four octets behind fixed dots.
class PELQTCOMMON_EXPORT PelIpEdit : public QFrame
{
    Q_OBJECT
public:
    explicit PelIpEdit(QWidget* parent);

    PelIpAddr address() const;
    void setAddress(const PelIpAddr& address);

    uint8_t octetValue(PelIpOctet octet) const;
    void setOctetValue(PelIpOctet octet, uint8_t value);

    // The editor has no address rule of its own; callers apply theirs.
    bool isValidIp() const;
    // Contiguous leading ones, prefix length 0 to 31.
    bool isValidSubnetMask() const;
    bool isEmpty() const;
    // Every octet holds a number; an empty one would read as 0.
    bool isComplete() const;
    void clear();

    void jumpToOctet(PelIpOctet octet);

signals:
    void octetEdited(PelIpOctet oct);
    void editingFinished();

private:
    void setCommonStyle(QLineEdit* edit);
    QLineEdit* createDelimiter();
    void onOctetEditingFinished(PelIpOctet octet);

    QList<PelIpOctetEdit*> m_octets;
};
