// SPDX-License-Identifier: MIT
#pragma once

class NevStreamEventHeaderPayload;

// What turns a level in dBFS on one channel into a sound pressure level in
// dB re 1 uPa: the volts at full scale (from the header's amplitude
// scaling, amplitudes in microvolts) and the hydrophone's sensitivity in
// dB re 1 V/uPa (the device information carries tenths of a dB).
class SoundCalibration
{
public:
    SoundCalibration() = default;
    SoundCalibration(double fullScaleVolts, double sensitivityDb);

    // Channel from 1. A header without the channel's device information or
    // amplitude scaling, or with a sensitivity of 0 (a recorder that knows
    // no hydrophone), gives a calibration without pressure.
    static SoundCalibration fromHeader(const NevStreamEventHeaderPayload& header, int channel);

    bool hasPressure() const { return m_valid; }
    double fullScaleVolts() const { return m_fullScaleVolts; }
    double sensitivityDb() const { return m_sensitivityDb; }
    // The same level in dB re 1 uPa.
    double pressureDb(double dbfs) const;

    bool operator==(const SoundCalibration& other) const;
    bool operator!=(const SoundCalibration& other) const { return !(*this == other); }

private:
    bool m_valid = false;
    double m_fullScaleVolts = 0;
    double m_sensitivityDb = 0;
};
