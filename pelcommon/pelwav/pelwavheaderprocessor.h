// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "finitestatemachine.h"
#include "pelwavfmtdata.h"
#include "pelwavheader.h"
#include "pelwavinfodata.h"
#include "wavreadevent.h"

#include <cstdint>
#include <string>
#include <vector>

// Parses the header of a WAV file from bytes the owner pours into a ring
// buffer: RIFF and WAVE, then chunk by chunk up to `data`, taking the
// first LIST/INFO and `fmt ` chunks wherever they stand and stepping over
// any other chunk (and the pad byte after an odd size). The owner
// dispatches until needMoreData is set (then adds bytes) or the end state
// is reached (then checks headerInvalid and takes the header). The samples
// after the `data` header are left in the buffer. One processor per file.
// An RF64 file (a RIFF file grown past 4 GiB) is read as well: its sizes
// come from the ds64 chunk that follows WAVE.
class PELCOMMON_EXPORT PelWavHeaderProcessor : public FiniteStateMachine
{
public:
    // A chunk as its header declares it.
    struct Chunk
    {
        std::string code;
        uint32_t size;
    };

    PelWavHeaderProcessor();
    ~PelWavHeaderProcessor() override;

    PelWavHeaderProcessor(const PelWavHeaderProcessor&) = delete;
    PelWavHeaderProcessor& operator=(const PelWavHeaderProcessor&) = delete;

    // The header once complete, else null. Owned by the processor until
    // takeHeader() hands it over. A file without an INFO list gives a
    // header without INFO record.
    PelWavHeader* header() const { return m_headerData; }
    PelWavHeader* takeHeader();
    PelWavFmtData* formatChunk() const { return m_headerData ? m_headerData->fmt() : nullptr; }
    PelWavInfoData* infoChunk() const { return m_headerData ? m_headerData->info() : nullptr; }
    uint32_t dataSize() const { return m_dataSize; }
    // The file starts with "RF64": its data size is dataSize64().
    bool isRf64() const { return m_rf64; }
    // Bytes of samples the header declares: of an RF64 file the ds64
    // chunk's count where the data chunk's own says 0xFFFFFFFF.
    uint64_t dataSize64() const { return m_dataSize64; }
    uint32_t riffSize() const { return m_riffSize; }
    uint32_t listSize() const { return m_listSize; }
    uint32_t fmtSize() const { return m_fmtSize; }
    // The format code; for an extensible format chunk, its sub-format's.
    uint16_t formatCode() const { return m_formatCode; }
    // The INFO payload as read, for readers of other INFO layouts.
    const std::vector<uint8_t>& infoPayload() const { return m_infoPayload; }
    // Every chunk met up to and including `data`, in file order.
    const std::vector<Chunk>& chunks() const { return m_chunks; }

    bool needMoreData() const { return m_needMoreData; }
    bool headerInvalid() const { return m_headerInvalid; }

    static const uint16_t formatExtensible = 0xFFFE;

private:
    void st_init(const StateEvent* e);
    void st_chunk(const StateEvent* e);
    void st_infoChunk(const StateEvent* e);
    void st_fmtChunk(const StateEvent* e);
    void st_ds64(const StateEvent* e);
    void st_skip(const StateEvent* e);
    void st_endHdr(const StateEvent* e);

    void invalid();
    // Leaves `n` bytes behind, then reads the next chunk header.
    void skipThenNextChunk(uint64_t n);

    PelWavInfoData* m_infoData = nullptr;
    PelWavFmtData* m_fmtData = nullptr;
    PelWavHeader* m_headerData = nullptr;
    uint32_t m_riffSize = 0;
    uint32_t m_listSize = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_fmtSize = 16;
    uint32_t m_ds64Size = 0;
    bool m_rf64 = false;
    bool m_ds64Seen = false;
    uint64_t m_ds64DataSize = 0;
    uint64_t m_dataSize64 = 0;
    uint16_t m_formatCode = 0;
    uint64_t m_toSkip = 0;
    bool m_infoSeen = false;
    std::vector<uint8_t> m_infoPayload;
    std::vector<Chunk> m_chunks;
    bool m_needMoreData = false;
    bool m_headerInvalid = false;
};
