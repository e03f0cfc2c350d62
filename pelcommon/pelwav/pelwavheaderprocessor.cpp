// SPDX-License-Identifier: MIT
#include "pelwavheaderprocessor.h"

#include "bytestream.h"
#include "pelwavinfodatahf.h"
#include "pelwavnames.h"

#include <algorithm>
#include <cstring>

namespace {
const WavReadEvent* readEvent(const StateEvent* e)
{
    return dynamic_cast<const WavReadEvent*>(e);
}

std::string readCode(const WavReadEvent* ev)
{
    char code[5] = {0, 0, 0, 0, 0};
    ev->getn(4, reinterpret_cast<uint8_t*>(code));
    return std::string(code);
}

uint32_t readU32(const WavReadEvent* ev)
{
    uint32_t v = 0;
    ev->getn(4, reinterpret_cast<uint8_t*>(&v));
    return v;
}

uint16_t u16At(const std::vector<uint8_t>& b, size_t at)
{
    return at + 2 <= b.size() ? uint16_t(b[at] | (b[at + 1] << 8)) : 0;
}

// RIFF chunks start on even offsets: an odd-sized body is followed by a
// pad byte that its size does not count.
uint64_t padded(uint32_t size)
{
    return uint64_t(size) + (size & 1u);
}

// Where the sub-format code sits in an extensible format chunk.
const size_t subFormatAt = 24;
} // namespace

PelWavHeaderProcessor::PelWavHeaderProcessor()
    : FiniteStateMachine(state(&PelWavHeaderProcessor::st_init))
{
    addEndState(state(&PelWavHeaderProcessor::st_endHdr));
}

PelWavHeaderProcessor::~PelWavHeaderProcessor()
{
    // Records not yet handed to a header are still ours.
    delete m_headerData;
    delete m_infoData;
    delete m_fmtData;
}

PelWavHeader* PelWavHeaderProcessor::takeHeader()
{
    PelWavHeader* h = m_headerData;
    m_headerData = nullptr;
    return h;
}

void PelWavHeaderProcessor::invalid()
{
    m_headerInvalid = true;
    transition(state(&PelWavHeaderProcessor::st_endHdr));
}

void PelWavHeaderProcessor::skipThenNextChunk(uint64_t n)
{
    m_toSkip = n;
    transition(n ? state(&PelWavHeaderProcessor::st_skip) : state(&PelWavHeaderProcessor::st_chunk));
}

void PelWavHeaderProcessor::st_init(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    // RIFF, WAVE and the header of a first chunk.
    if (ev->buffer()->count < 20) {
        m_needMoreData = true;
        return;
    }
    const std::string magic = readCode(ev);
    m_rf64 = magic == "RF64";
    if (magic != wavChunkNames[WavChunkRiff] && !m_rf64)
        return invalid();
    m_riffSize = readU32(ev);
    if (readCode(ev) != wavChunkNames[WavChunkWave])
        return invalid();
    transition(state(&PelWavHeaderProcessor::st_chunk));
}

void PelWavHeaderProcessor::st_chunk(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (ev->buffer()->count < 8) {
        m_needMoreData = true;
        return;
    }
    const std::string code = readCode(ev);
    const uint32_t size = readU32(ev);
    m_chunks.push_back({code, size});

    if (code == wavChunkNames[WavChunkData]) {
        // Samples without a format cannot be read.
        if (!m_fmtData)
            return invalid();
        m_dataSize = size;
        m_dataSize64 = m_rf64 && m_ds64Seen && size == 0xFFFFFFFFu ? m_ds64DataSize : size;
        transition(state(&PelWavHeaderProcessor::st_endHdr));
        delete m_headerData;
        m_headerData = new PelWavHeader(m_fmtData, m_infoData, m_dataSize);
        m_fmtData = nullptr;
        m_infoData = nullptr;
        return;
    }
    // Only the first of each is taken. A list larger than the buffer can
    // never be held whole; it is passed over rather than waited for.
    if (code == wavChunkNames[WavChunkList] && !m_infoSeen && size <= ev->buffer()->capacity) {
        m_listSize = size;
        transition(state(&PelWavHeaderProcessor::st_infoChunk));
        return;
    }
    // 8-byte RIFF and data sizes, a sample count and a table of other
    // chunks' sizes (which we do not need: no chunk of ours is that large).
    if (code == "ds64" && m_rf64 && !m_ds64Seen && size >= 16 && size <= ev->buffer()->capacity) {
        m_ds64Size = size;
        transition(state(&PelWavHeaderProcessor::st_ds64));
        return;
    }
    if (code == wavChunkNames[WavChunkFmt] && !m_fmtData) {
        m_fmtSize = size;
        transition(state(&PelWavHeaderProcessor::st_fmtChunk));
        return;
    }
    skipThenNextChunk(padded(size));
}

void PelWavHeaderProcessor::st_infoChunk(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (ev->buffer()->count < m_listSize) {
        m_needMoreData = true;
        return;
    }
    std::vector<uint8_t> payload(m_listSize);
    ev->getn(static_cast<int>(m_listSize), payload.data());
    // A LIST of another kind (cue labels, say) is no INFO list.
    if (payload.size() >= 4 && std::memcmp(payload.data(), wavInfoNames[WavInfoInfo], 4) == 0) {
        ByteStream stream(payload.data(), payload.size());
        delete m_infoData;
        m_infoData = PelWavInfoDataHF::deserialize(&stream);
        m_infoPayload = std::move(payload);
        m_infoSeen = true;
    }
    skipThenNextChunk(m_listSize & 1u);
}

void PelWavHeaderProcessor::st_fmtChunk(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    // Wait for the body of the chunk whose size was read, rather than take
    // the next bytes for another chunk header.
    if (ev->buffer()->count < m_fmtSize) {
        m_needMoreData = true;
        return;
    }
    std::vector<uint8_t> body(m_fmtSize);
    ev->getn(static_cast<int>(m_fmtSize), body.data());
    ByteStream stream(body.data(), body.size());
    delete m_fmtData;
    m_fmtData = PelWavFmtData::deserialize(&stream);
    m_formatCode = m_fmtData->compCode();
    if (m_formatCode == formatExtensible)
        m_formatCode = u16At(body, subFormatAt);
    skipThenNextChunk(m_fmtSize & 1u);
}

void PelWavHeaderProcessor::st_ds64(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (ev->buffer()->count < m_ds64Size) {
        m_needMoreData = true;
        return;
    }
    std::vector<uint8_t> body(m_ds64Size);
    ev->getn(static_cast<int>(m_ds64Size), body.data());
    ByteStream stream(body.data(), body.size());
    stream.takeLE<uint64_t>(); // the RIFF size
    m_ds64DataSize = stream.takeLE<uint64_t>();
    m_ds64Seen = true;
    skipThenNextChunk(m_ds64Size & 1u);
}

void PelWavHeaderProcessor::st_skip(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    m_toSkip -= ev->buffer()->skip(size_t(std::min<uint64_t>(m_toSkip, ev->buffer()->count)));
    if (m_toSkip) {
        m_needMoreData = true;
        return;
    }
    transition(state(&PelWavHeaderProcessor::st_chunk));
}

void PelWavHeaderProcessor::st_endHdr(const StateEvent*)
{
    m_needMoreData = false;
    transition(state(&PelWavHeaderProcessor::st_init));
}
