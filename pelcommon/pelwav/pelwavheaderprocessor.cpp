#include "pelwavheaderprocessor.h"

#include "bytestream.h"
#include "pelwavinfodatahf.h"
#include "pelwavnames.h"

#include <cstring>
#include <vector>

namespace {
const WavReadEvent* readEvent(const StateEvent* e)
{
    return dynamic_cast<const WavReadEvent*>(e);
}

bool readCode(const WavReadEvent* ev, const char* expected)
{
    char code[5] = {0, 0, 0, 0, 0};
    ev->getn(4, reinterpret_cast<uint8_t*>(code));
    return std::strcmp(code, expected) == 0;
}

uint32_t readU32(const WavReadEvent* ev)
{
    uint32_t v = 0;
    ev->getn(4, reinterpret_cast<uint8_t*>(&v));
    return v;
}
}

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

void PelWavHeaderProcessor::st_init(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (ev->buffer()->count < 20) {
        m_needMoreData = true;
        return;
    }
    if (!readCode(ev, wavChunkNames[WavChunkRiff]))
        return invalid();
    m_riffSize = readU32(ev);
    if (!readCode(ev, wavChunkNames[WavChunkWave]))
        return invalid();
    if (!readCode(ev, wavChunkNames[WavChunkList]))
        return invalid();
    m_listSize = readU32(ev);
    transition(state(&PelWavHeaderProcessor::st_infoChunk));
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
    ByteStream stream(payload.data(), payload.size());
    delete m_infoData;
    m_infoData = PelWavInfoDataHF::deserialize(&stream);
    transition(state(&PelWavHeaderProcessor::st_fmtChunk));
}

void PelWavHeaderProcessor::st_fmtChunk(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (!m_fmtSizeRead) {
        if (ev->buffer()->count < 8) {
            m_needMoreData = true;
            return;
        }
        // The code is not checked: whatever follows LIST is the format.
        readU32(ev);
        m_fmtSize = readU32(ev);
        m_fmtSizeRead = true;
    }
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
    m_fmtSizeRead = false;
    transition(state(&PelWavHeaderProcessor::st_dataSize));
}

void PelWavHeaderProcessor::st_dataSize(const StateEvent* e)
{
    m_needMoreData = false;
    const WavReadEvent* ev = readEvent(e);
    if (!ev)
        return;
    if (ev->buffer()->count < 8) {
        m_needMoreData = true;
        return;
    }
    readU32(ev); // not checked either: the next chunk is taken as the samples
    m_dataSize = readU32(ev);
    transition(state(&PelWavHeaderProcessor::st_endHdr));
    delete m_headerData;
    m_headerData = new PelWavHeader(m_fmtData, m_infoData, m_dataSize);
    m_fmtData = nullptr;
    m_infoData = nullptr;
}

void PelWavHeaderProcessor::st_endHdr(const StateEvent*)
{
    m_needMoreData = false;
    transition(state(&PelWavHeaderProcessor::st_init));
}
