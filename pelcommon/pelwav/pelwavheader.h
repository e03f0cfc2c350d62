// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "deserializationfactory.h"
#include "iserializable.h"
#include "pelwavfmtdata.h"
#include "pelwavinfodata.h"

#include <cstdint>

// What a reader knows about a WAV file: its format, its INFO metadata and
// the size of its sample data as declared. Owns both records.
class PELCOMMON_EXPORT PelWavHeader : public ISerializable, public DeserializationFactory<PelWavHeader>
{
public:
    PelWavHeader() = default;
    PelWavHeader(PelWavFmtData* fmt, PelWavInfoData* info, uint32_t dataSize);
    ~PelWavHeader() override;

    PelWavHeader(const PelWavHeader&) = delete;
    PelWavHeader& operator=(const PelWavHeader&) = delete;

    PelWavFmtData* fmt() const { return m_fmt; }
    // Takes ownership; a record it held before is released.
    void setFmt(PelWavFmtData* fmt);
    PelWavInfoData* info() const { return m_info; }
    void setInfo(PelWavInfoData* info);
    uint32_t dataSize() const { return m_dataSize; }
    void setDataSize(uint32_t size) { m_dataSize = size; }

    // Hand the records over to another owner.
    PelWavFmtData* releaseFmt();
    PelWavInfoData* releaseInfo();

    // Headers are read by PelWavHeaderProcessor, written by PelWavWriter.
    void serialize(size_t* size, uint8_t* buffer) const override;
    static PelWavHeader* deserialize(ByteStream*) { return nullptr; }

private:
    PelWavFmtData* m_fmt = nullptr;
    PelWavInfoData* m_info = nullptr;
    uint32_t m_dataSize = 0;
};
