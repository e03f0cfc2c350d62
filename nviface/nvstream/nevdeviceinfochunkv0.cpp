#include "nevdeviceinfochunkv0.h"

#include "bytestream.h"
#include "nevbigendian.h"

NevDeviceInfoChunkV0* NevDeviceInfoChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevDeviceInfoChunkV0;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_model = raw[4];
    chunk->m_fwVer[0] = raw[5];
    chunk->m_fwVer[1] = raw[6];
    chunk->m_fwVer[2] = raw[7];
    chunk->m_serialNo = NevBigEndian::u16(raw + 8);
    chunk->m_sensitivity = int16_t(NevBigEndian::u16(raw + 10));
    return chunk;
}
