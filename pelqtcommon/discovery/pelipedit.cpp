// SPDX-License-Identifier: MIT
#include "pelipedit.h"

#include "pelipoctetedit.h"
#include "pelqtdiagnostics.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>

namespace {

// Joins four octet fields and three fixed dots into one address entry. The jump signals of
// neighbouring octets are wired to each other, while those at the two outer ends finish the entry.
// Reading and writing an address go through octetValue and setOctetValue, so the field texts are
// the only state. An empty octet reads as 0, which is why isComplete has to be asked before
// address() is relied on.
const char* const kEditedText[4] = {
    "First octet edited!",
    "Second octet edited!",
    "Third octet edited!",
    "Fourth octet edited!",
};

} // namespace

PelIpEdit::PelIpEdit(QWidget* parent)
    : QFrame(parent)
{
    // All four exist before the wiring below, which connects each octet to the one after it. Their
    // order is that of PelIpOctet, whose values index this list.
    for (int i = 0; i < 4; ++i)
        m_octets.append(new PelIpOctetEdit(QString(), this));

    setFrameStyle(QFrame::Box | QFrame::Plain);
    // QLineEdit is not a QFrame, so the selector leaves the octets alone and one border surrounds
    // the whole entry.
    setStyleSheet(QStringLiteral("QFrame { background-color: white; border: 1px solid gray;}"));

    auto* layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    for (int i = 0; i < 4; ++i) {
        PelIpOctetEdit* field = m_octets[i];
        setCommonStyle(field);
        layout->addWidget(field);
        if (i < 3) {
            connect(field, &PelIpOctetEdit::jumpNext, m_octets[i + 1], &PelIpOctetEdit::jumpIn);
            layout->addWidget(createDelimiter());
        }
        if (i > 0)
            connect(field, &PelIpOctetEdit::jumpPrev, m_octets[i - 1], &PelIpOctetEdit::jumpIn);
    }

    // Leaving the entry backwards from the first octet or forwards from the
    // last finishes it.
    connect(m_octets.first(), &PelIpOctetEdit::jumpPrev, this, &PelIpEdit::editingFinished);
    connect(m_octets.last(), &PelIpOctetEdit::jumpNext, this, &PelIpEdit::editingFinished);

    for (int i = 0; i < 4; ++i) {
        const auto octet = static_cast<PelIpOctet>(i);
        connect(m_octets[i], &QLineEdit::editingFinished, this, [this, octet] { onOctetEditingFinished(octet); });
    }
}

// Runs when an octet loses focus or Return is pressed in it. Return leaves the focus in the octet,
// so then only octetEdited is emitted. Focus on a foreign widget, or on none, ends the entry.
void PelIpEdit::onOctetEditingFinished(PelIpOctet octet)
{
    pelCDebug(discovery) << kEditedText[octet];
    emit octetEdited(octet);

    // Focus moving between our own octets edits one octet, not the entry.
    QWidget* focus = QApplication::focusWidget();
    for (PelIpOctetEdit* field : qAsConst(m_octets)) {
        if (focus == field)
            return;
    }
    pelCDebug(discovery) << "Editing finished";
    emit editingFinished();
}

PelIpAddr PelIpEdit::address() const
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = octetValue(static_cast<PelIpOctet>(i));
    return PelIpAddr(bytes);
}

void PelIpEdit::setAddress(const PelIpAddr& address)
{
    const uint32_t value = address.toInt();
    for (int i = 0; i < 4; ++i)
        setOctetValue(static_cast<PelIpOctet>(i), uint8_t(value >> (24 - 8 * i)));
}

uint8_t PelIpEdit::octetValue(PelIpOctet octet) const
{
    bool ok = false;
    const int value = m_octets[octet]->text().toInt(&ok, 10);
    return ok ? uint8_t(value & 0xff) : 0;
}

void PelIpEdit::setOctetValue(PelIpOctet octet, uint8_t value)
{
    m_octets[octet]->setText(QString::number(value));
}

bool PelIpEdit::isValidIp() const
{
    return true;
}

bool PelIpEdit::isValidSubnetMask() const
{
    QString bits;
    // Padding to eight digits keeps each octet's bits in place, making 32 characters in all;
    // unpadded, 0 would add a single digit.
    for (int i = 0; i < 4; ++i)
        bits += QStringLiteral("%1").arg(octetValue(static_cast<PelIpOctet>(i)), 8, 2, QLatin1Char('0'));
    const int firstZero = bits.indexOf(QLatin1Char('0'));
    if (firstZero < 0)
        return false;
    return bits.indexOf(QLatin1Char('1'), firstZero) < 0;
}

bool PelIpEdit::isEmpty() const
{
    for (PelIpOctetEdit* field : m_octets) {
        if (!field->text().isEmpty())
            return false;
    }
    return true;
}

// Not the opposite of isEmpty: with one to three octets filled, both return false.
bool PelIpEdit::isComplete() const
{
    for (PelIpOctetEdit* field : m_octets) {
        if (field->text().isEmpty())
            return false;
    }
    return true;
}

void PelIpEdit::clear()
{
    for (PelIpOctetEdit* field : qAsConst(m_octets))
        field->clear();
}

void PelIpEdit::jumpToOctet(PelIpOctet octet)
{
    m_octets[octet]->setFocus(Qt::OtherFocusReason);
    // Unlike a jump by key, this selects the text, so the next digit replaces the octet.
    m_octets[octet]->selectAll();
}

void PelIpEdit::setCommonStyle(QLineEdit* edit)
{
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 2px; }"));
    edit->setFrame(false);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QLineEdit* PelIpEdit::createDelimiter()
{
    auto* delimiter = new QLineEdit(QStringLiteral("."), this);
    setCommonStyle(delimiter);
    // Comes after setCommonStyle, which sets the expanding policy of the octets; the dot must not
    // take a share of the width.
    delimiter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    delimiter->setMaximumWidth(10);
    delimiter->setReadOnly(true);
    // Keeps Tab and clicks from stopping on a dot.
    delimiter->setFocusPolicy(Qt::NoFocus);
    return delimiter;
}
