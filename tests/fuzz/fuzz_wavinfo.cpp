// SPDX-License-Identifier: MIT
// fuzz-libs: PelCommon
// The INFO records. The first byte picks what the rest is: the INFO payload
// of a device's file, read as such; or the values of the record the logger
// and the merger fill from a stream header or from other files (any channel
// index, texts of any length), which must write exactly the bytes it says
// and read back through the device reader without harm.

#include "bytestream.h"
#include "fuzzcheck.h"
#include "pelwavinfodatahci.h"
#include "pelwavinfodatahf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

size_t sink;

void useInfo(const PelWavInfoData& info, uint8_t ch)
{
    sink += info.deviceStr(ch).size() + info.serialNo(ch) + info.modelStr(ch).size() + info.datetimeStr().size() +
        size_t(info.timestamp()) + info.creatorStr().size() + info.filename().size() + info.sensitivity(ch) +
        info.humidity(ch) + size_t(info.temperature(ch)) + size_t(info.maxCount()) + info.seqNum() +
        info.numChannels() + size_t(int64_t(info.voltsPk()));
}

// Values taken from the front of the input, zero once it runs out.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    { }

    template <typename T>
    T take()
    {
        T value {};
        const size_t n = sizeof(T) < m_size ? sizeof(T) : m_size;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }
    std::string text()
    {
        const size_t n = take<uint8_t>() * 4u;
        const size_t k = n < m_size ? n : m_size;
        std::string s(reinterpret_cast<const char*>(m_data), k);
        m_data += k;
        m_size -= k;
        return s;
    }
    bool empty() const { return m_size == 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void writtenRecord(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    const uint8_t channels = in.take<uint8_t>();
    PelWavInfoDataHCI info(channels);
    info.setNumChannels(in.take<uint8_t>());
    info.setTime(in.take<int32_t>());
    info.setVoltsPk(in.take<float>());
    info.setSeqNum(in.take<uint64_t>());
    info.setCreator(in.text());
    info.setFilename(in.text());
    // Every accessor on each side of the record's channels, and on the
    // channels the input set.
    std::vector<uint8_t> looked {
        0, 1, channels, uint8_t(channels + 1), info.numChannels(), uint8_t(info.numChannels() + 1), 255};
    while (!in.empty()) {
        const uint8_t ch = in.take<uint8_t>();
        looked.push_back(ch);
        switch (in.take<uint8_t>() % 5) {
        case 0:
            info.setDeviceType(in.take<uint8_t>(), ch);
            break;
        case 1:
            info.setSerialNo(in.take<uint16_t>(), ch);
            break;
        case 2:
            info.setSensitivity(in.take<uint16_t>(), ch);
            break;
        case 3:
            info.setTemperature(in.take<int16_t>(), ch);
            break;
        default:
            info.setHumidity(in.take<uint16_t>(), ch);
            break;
        }
    }
    for (const uint8_t ch : looked)
        useInfo(info, ch);

    const size_t announced = info.serializedSize();
    std::vector<uint8_t> bytes(announced);
    size_t written = 0;
    info.serialize(&written, bytes.data());
    FUZZ_CHECK(written == announced);
    std::unique_ptr<PelWavInfoDataHF> back(PelWavInfoDataHF::create(bytes.data(), bytes.size()));
    FUZZ_CHECK(back);
    useInfo(*back, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        writtenRecord(data + 1, size - 1);
        return 0;
    }
    std::unique_ptr<PelWavInfoDataHF> info(PelWavInfoDataHF::create(data + 1, size - 1));
    FUZZ_CHECK(info);
    useInfo(*info, 1);
    return 0;
}
