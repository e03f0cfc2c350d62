// SPDX-License-Identifier: MIT
#include "soundcalibration.h"

#include "nevstreameventheaderpayload.h"

#include <cmath>

// Works out the volts that a full-scale sample stands for and pairs them with the hydrophone's
// sensitivity, so that dBFS can be turned into sound pressure. fromHeader picks the channel's
// device and scaling chunks and returns a default object, without pressure, when either is missing
// or unusable. pressureDb takes the logarithm of the volts, so its result has meaning only while
// hasPressure is true.
SoundCalibration::SoundCalibration(double fullScaleVolts, double sensitivityDb)
    : m_valid(fullScaleVolts > 0)
    , m_fullScaleVolts(fullScaleVolts)
    , m_sensitivityDb(sensitivityDb)
{ }

SoundCalibration SoundCalibration::fromHeader(const NevStreamEventHeaderPayload& header, int channel)
{
    if (channel < 1)
        return {};
    // An array's units say which channel they are; a single recorder's one
    // chunk speaks for channel 1.
    const auto devices = header.deviceInfoChunks();
    std::shared_ptr<const NevDeviceInfoChunk> device;
    for (const auto& d : devices)
        if (d && d->version() >= 1 && d->channel() == channel)
            device = d;
    // No chunk names the channel, so position decides: channel 2 takes the second chunk.
    if (!device && size_t(channel) <= devices.size())
        device = devices[size_t(channel) - 1];
    if (!device || device->sensitivity() == 0)
        return {};

    const auto scalings = header.amplScalingChunks();
    std::shared_ptr<const NevAmplScalingChunk> scaling;
    for (const auto& s : scalings)
        if (s && s->channel() == channel)
            scaling = s;
    if (!scaling && !scalings.empty())
        scaling = scalings.front();
    if (!scaling || scaling->maxCount() <= 0 || scaling->maxAmplitude() <= 0)
        return {};

    // Full scale is 2^(bits - 1) counts, one more than the largest count a
    // sample can hold.
    const int bytes = scaling->bytesPerSamp();
    // Two-byte samples give 2^15 = 32768 counts; with 5000000 microvolts at a maxCount of 32767,
    // full scale is about 5.00015 V.
    const double fullScaleCounts =
        bytes >= 1 && bytes <= 4 ? std::ldexp(1.0, 8 * bytes - 1) : double(scaling->maxCount());
    const double voltsPerCount = double(scaling->maxAmplitude()) * 1e-6 / double(scaling->maxCount());
    return SoundCalibration(voltsPerCount * fullScaleCounts, double(device->sensitivity()) / 10.0);
}

double SoundCalibration::pressureDb(double dbfs) const
{
    // With 1 V at full scale and a sensitivity of -180, a level of -20 dBFS gives 160 dB.
    return dbfs + 20.0 * std::log10(m_fullScaleVolts) - m_sensitivityDb;
}

bool SoundCalibration::operator==(const SoundCalibration& other) const
{
    return m_valid == other.m_valid && m_fullScaleVolts == other.m_fullScaleVolts &&
        m_sensitivityDb == other.m_sensitivityDb;
}
