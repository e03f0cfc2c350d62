// SPDX-License-Identifier: MIT
#include "samplerateselector.h"

// Offers the part of a fixed rate table that lies between m_minRate and m_maxRate. Three static
// lists run in parallel, so one table index gives a rate, its bandwidth and its display name. An
// entry's position in the drop-down differs from its table index once the minimum cuts off the
// start, so lookups go through the rate stored as item data.
const QVector<SampRate> SampleRateSelector::_rates = {
    SAMP_RATE_1K,
    SAMP_RATE_2K,
    SAMP_RATE_4K,
    SAMP_RATE_8K,
    SAMP_RATE_16K,
    SAMP_RATE_32K,
    SAMP_RATE_64K,
    SAMP_RATE_128K,
    SAMP_RATE_256K,
    SAMP_RATE_512K,
};

// Same length and order as _rates; a rate added there needs an entry here and in _bandDispNames at
// the same index.
const QVector<SpectrumBw> SampleRateSelector::_bandwidths = {
    SPEC_BW_400,
    SPEC_BW_800,
    SPEC_BW_1600,
    SPEC_BW_3200,
    SPEC_BW_6400,
    SPEC_BW_12800,
    SPEC_BW_25600,
    SPEC_BW_51200,
    SPEC_BW_102400,
    SPEC_BW_204800,
};

// The last four are rounded for display.
const QStringList SampleRateSelector::_bandDispNames = {
    "400 Hz",
    "800 Hz",
    "1600 Hz",
    "3200 Hz",
    "6400 Hz",
    "12.8 kHz",
    "25 kHz",
    "50 kHz",
    "100 kHz",
    "200 kHz",
};

SampleRateSelector::SampleRateSelector(QWidget* parent, SampRate min, SampRate max)
    : QComboBox(parent)
    , m_minRate(min)
    , m_maxRate(max)
{
    populate();
}

void SampleRateSelector::populate()
{
    // Clearing drops the user's choice, and the first entry added becomes current. With a minimum
    // above the maximum nothing is added and the list stays empty.
    clear();
    for (int i = 0; i < _rates.size(); ++i) {
        const SampRate rate = _rates.at(i);
        if (rate >= m_minRate && rate <= m_maxRate)
            addItem(rateString(i), int(rate));
    }
}

SampRate SampleRateSelector::sampleRate() const
{
    return SampRate(currentData().toInt());
}

void SampleRateSelector::setSampleRate(SampRate rate)
{
    const int index = findData(int(rate));
    if (index >= 0)
        setCurrentIndex(index);
}

SpectrumBw SampleRateSelector::bandwidth() const
{
    // Goes by rate, not by currentIndex(): with a minimum of SAMP_RATE_4K the first entry is table
    // index 2, so the result is SPEC_BW_1600. An empty list gives rate 0, which is not in the
    // table.
    const int index = _rates.indexOf(sampleRate());
    return index < 0 ? SpectrumBw(0) : _bandwidths.at(index);
}

SampRate SampleRateSelector::minRate() const
{
    return m_minRate;
}

SampRate SampleRateSelector::maxRate() const
{
    return m_maxRate;
}

void SampleRateSelector::setMinRate(const SampRate& rate)
{
    m_minRate = rate;
    populate();
}

void SampleRateSelector::setMaxRate(const SampRate& rate)
{
    m_maxRate = rate;
    populate();
}

QString SampleRateSelector::rateString(int index) const
{
    if (index < 0 || index >= _rates.size())
        return QString();
    // Index 9 gives "200 kHz (512 kS/s)".
    return QStringLiteral("%1 (%2 kS/s)").arg(_bandDispNames.at(index)).arg(_rates.at(index) / 1000);
}

QString SampleRateSelector::rateString(SampRate rate) const
{
    // An unknown rate makes indexOf return -1, which the index overload turns into an empty
    // string.
    return rateString(_rates.indexOf(rate));
}

QString SampleRateSelector::rateString(SpectrumBw bw) const
{
    return rateString(_bandwidths.indexOf(bw));
}
