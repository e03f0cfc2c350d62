#pragma once

#include "finitestatemachine.h"
#include "pelwavfmtdata.h"
#include "pelwavheader.h"
#include "pelwavinfodata.h"
#include "wavreadevent.h"

#include <cstdint>

// Parses the header of a WAV file (RIFF, WAVE, LIST/INFO, fmt, data) from
// bytes the owner pours into a ring buffer. The owner dispatches until
// needMoreData is set (then adds bytes) or the end state is reached (then
// checks headerInvalid and takes the header). One processor per file.
class PelWavHeaderProcessor : public FiniteStateMachine
{
public:
    PelWavHeaderProcessor();
    ~PelWavHeaderProcessor() override;

    PelWavHeaderProcessor(const PelWavHeaderProcessor&) = delete;
    PelWavHeaderProcessor& operator=(const PelWavHeaderProcessor&) = delete;

    // The header once complete, else null. Owned by the processor until
    // takeHeader() hands it over.
    PelWavHeader* header() const { return m_headerData; }
    PelWavHeader* takeHeader();
    PelWavFmtData* formatChunk() const { return m_headerData ? m_headerData->fmt() : nullptr; }
    PelWavInfoData* infoChunk() const { return m_headerData ? m_headerData->info() : nullptr; }
    uint32_t dataSize() const { return m_dataSize; }
    uint32_t riffSize() const { return m_riffSize; }
    uint32_t listSize() const { return m_listSize; }
    uint32_t fmtSize() const { return m_fmtSize; }

    bool needMoreData() const { return m_needMoreData; }
    bool headerInvalid() const { return m_headerInvalid; }

private:
    void st_init(const StateEvent* e);
    void st_infoChunk(const StateEvent* e);
    void st_fmtChunk(const StateEvent* e);
    void st_dataSize(const StateEvent* e);
    void st_endHdr(const StateEvent* e);

    void invalid();

    PelWavInfoData* m_infoData = nullptr;
    PelWavFmtData* m_fmtData = nullptr;
    PelWavHeader* m_headerData = nullptr;
    uint32_t m_riffSize = 0;
    uint32_t m_listSize = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_fmtSize = 16;
    bool m_needMoreData = false;
    bool m_headerInvalid = false;
    // The fmt chunk's code and size are taken; its body is awaited.
    bool m_fmtSizeRead = false;
};
