// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "pellocalsubnet.h"

#include <QList>
#include <QString>

// Why a device's row has its colour, in words: the word of `--status` and
// the row's tooltip. A port that does not answer and an address this
// computer cannot reach look alike by colour; the subnets of the
// interfaces tell them apart.
class PELQTCOMMON_EXPORT VantorStatusText
{
public:
    // The word for a check that did not answer before the wait was over.
    static const char* const UnfinishedWord;

    explicit VantorStatusText(QList<PelLocalSubnet> subnets = PelLocalSubnet::all());

    // The subnet of the interface the device's reply came in on, when
    // known, and the device's address lies outside it.
    bool outsideArrivalSubnet(const NevDevice& device) const;

    // "ok", "unreachable", "other subnet", "no address" or "unknown".
    QString word(const NevDevice& device) const;
    QString toolTip(const NevDevice& device) const;

    // What a status colour says, in a sentence, and every colour with its
    // meaning one a line: the finder's legends, also in programs without
    // widgets.
    static QString colourText(int status);
    static QString colourLegend();

private:
    PelLocalSubnet arrivalSubnet(const NevDevice& device) const;

    QList<PelLocalSubnet> m_subnets;
};
