// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "pelwaveventdata.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The INFO metadata of a WAV file. `ch` is a channel index; what index 0
// means depends on the variant.
class PELCOMMON_EXPORT PelWavInfoData : public PelWavEventData
{
public:
    virtual std::string deviceStr(uint8_t ch) const = 0;
    virtual void setDeviceType(uint8_t type, uint8_t ch) = 0;
    virtual uint16_t serialNo(uint8_t ch) const = 0;
    virtual void setSerialNo(uint16_t serial, uint8_t ch) = 0;
    virtual std::string modelStr(uint8_t ch) const = 0;
    virtual std::string datetimeStr() const = 0;
    virtual int timestamp() const = 0;
    virtual void setTime(int t) = 0;
    virtual std::string creatorStr() const = 0;
    virtual void setCreator(std::string creator) = 0;
    virtual std::string filename() const = 0;
    virtual void setFilename(std::string name) = 0;
    virtual float voltsPk() const = 0;
    // Stored as whole volts, truncated toward zero.
    virtual void setVoltsPk(float volts) = 0;
    // A signed dB value (re 1 V/uPa) carried in 16 unsigned bits.
    virtual uint16_t sensitivity(uint8_t ch) const = 0;
    virtual void setSensitivity(uint16_t dB, uint8_t ch) = 0;
    // Tenths of a degree Celsius.
    virtual int16_t temperature(uint8_t ch) const = 0;
    virtual void setTemperature(int16_t tenths, uint8_t ch) = 0;
    // Tenths of a percent relative humidity.
    virtual uint16_t humidity(uint8_t ch) const = 0;
    virtual void setHumidity(uint16_t tenths, uint8_t ch) = 0;
    virtual uint64_t seqNum() const = 0;
    virtual void setSeqNum(uint64_t seq) = 0;
    virtual int maxCount() const { return 0; }
    virtual void setMaxCount(int) { }
    virtual uint8_t numChannels() const = 0;
    virtual void setNumChannels(uint8_t) { }
    virtual void serialize(size_t* size, uint8_t* buffer) const = 0;

    // Whole volts of a float, safe for values no 32-bit integer holds.
    static int32_t wholeVolts(float volts);

protected:
    explicit PelWavInfoData(Kind kind)
        : PelWavEventData(kind)
    { }
};
