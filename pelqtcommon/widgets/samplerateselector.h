// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "samprate.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QVector>

// A usable bandwidth in hertz: 0.4 times the sample rate it goes with.
enum SpectrumBw : uint32_t
{
    SPEC_BW_400 = 400,
    SPEC_BW_800 = 800,
    SPEC_BW_1600 = 1600,
    SPEC_BW_3200 = 3200,
    SPEC_BW_6400 = 6400,
    SPEC_BW_12800 = 12800,
    SPEC_BW_25600 = 25600,
    SPEC_BW_51200 = 51200,
    SPEC_BW_102400 = 102400,
    SPEC_BW_204800 = 204800,
};

// Drop-down of recording sample rates within [min, max], each shown as its
// bandwidth with the rate in brackets: "200 kHz (512 kS/s)". Every entry
// carries its rate as item data.
class PELQTCOMMON_EXPORT SampleRateSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit SampleRateSelector(QWidget* parent = nullptr, SampRate min = SAMP_RATE_1K, SampRate max = SAMP_RATE_512K);

    void populate();

    // The current entry's rate; 0 when the list is empty.
    SampRate sampleRate() const;
    // Selects the first entry with this rate; an unlisted rate changes nothing.
    void setSampleRate(SampRate rate);

    // The bandwidth of the current entry; 0 when the list is empty.
    SpectrumBw bandwidth() const;

    SampRate minRate() const;
    SampRate maxRate() const;
    // Both refill the list; the first entry becomes current.
    void setMinRate(const SampRate& rate);
    void setMaxRate(const SampRate& rate);

    // Empty for an index, rate or bandwidth outside the table.
    QString rateString(int index) const;
    QString rateString(SampRate rate) const;
    QString rateString(SpectrumBw bw) const;

    // Index for index: a rate, its bandwidth and how the bandwidth is shown.
    static const QVector<SampRate> _rates;
    static const QVector<SpectrumBw> _bandwidths;
    static const QStringList _bandDispNames;

private:
    SampRate m_minRate;
    SampRate m_maxRate;
};
