// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "finitestatemachine.h"
#include "pelwavdatachunk.h"
#include "pelwavdiskqueue.h"
#include "pelwavfmtdata.h"
#include "pelwavinfodatahci.h"
#include "pelwavsetupdata.h"
#include "wavstreamevent.h"

#include <cstdint>
#include <sys/types.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum WavWriteErr
{
    WavErrNone = 0,
    WavErrOpen = 1,
    WavErrInfo = 2,
    WavErrFmt = 3,
    WavErrData = 4,
    WavErrFinish = 5,
    // 6 stays unassigned: callers have long known it as an unknown code.
    WavErrNames = 7,
    WavErrFormat = 8,
};

// Turns INFO, setup and sample records into WAV files of bounded length in
// one directory. A file opens with an INFO record, takes its format from
// the setup record that follows, and closes when it holds maxLength
// seconds, when the format changes or when an INFO record shows that
// samples were missed; the next file opens with the next INFO record.
// Samples are stored little-endian, as every reader of a RIFF file takes
// them, whichever order each data chunk says it brings. A file that would
// grow past the 4 GiB its size fields can count goes on in a next file,
// without a sample lost; a format no WAV header (or no recorder) has is
// refused, not written.
class PELCOMMON_EXPORT PelWavWriter : public FiniteStateMachine
{
public:
    PelWavWriter();
    PelWavWriter(unsigned int maxLength, std::string path);
    ~PelWavWriter() override;

    PelWavWriter(const PelWavWriter&) = delete;
    PelWavWriter& operator=(const PelWavWriter&) = delete;

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int seconds) { m_maxLength = seconds; }
    std::string path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }

    // A file never replaces one that exists: NAME.wav is then NAME_2.wav,
    // NAME_3.wav and so on, up to this number.
    static constexpr int MaxNameNumber = 99;

    uint32_t dataWritten() const { return m_dataWritten; }
    const std::string& outputFileName() const { return m_outputFileName; }
    bool isFileOpen() const { return m_fd >= 0; }
    // Whether outputFileName() was really created (and not refused).
    bool fileCreated() const { return m_fileCreated; }

    // The highest sample rate the recorders offer, and what a file holds.
    static constexpr uint32_t MaxSampleRate = 512000;
    static constexpr unsigned MaxChannels = 255;
    // Why a file cannot hold samples of this format, or an empty string
    // when it can: 1 to MaxSampleRate Hz, 8, 16, 24 or 32 bits, 1 to
    // MaxChannels channels.
    static std::string formatProblem(uint32_t sampleRate, unsigned bitDepth, unsigned channels);
    // After WavErrFormat: what was wrong with the format.
    const std::string& lastFormatProblem() const { return m_formatProblem; }

    // Files continued because the one before reached the size limit, and
    // the name of the last file so continued.
    int continuations() const { return m_continuations; }
    const std::string& continuedFrom() const { return m_continuedFrom; }
    // The most a file's RIFF size may count; less than the 4 GiB of the
    // size field only for tests, which cannot write 4 GiB each run.
    void setSizeLimit(uint32_t bytes) { m_sizeLimit = bytes; }

    WavWriteErr errorCode() const { return m_errorCode; }
    void clearErr() { m_errorCode = WavErrNone; }
    static std::string errorStr(WavWriteErr code);
    static const std::map<int, std::string> _errorStringMap;

    // Whole seconds of samples in the current (or last) file.
    uint32_t length() const;
    uint32_t riffChunkSize() const;

    // Writes the final sizes and closes the file; does nothing when no
    // file is open. The state is left as it is.
    void finishFile();
    // finishFile(), then wait for an INFO record to open the next file.
    void reset();

private:
    // Bytes before the samples: "RIFF", its size and "WAVE", then the INFO
    // list, the format chunk and the data chunk's head, each chunk behind
    // an 8-byte head. The data size is the last field of that header.
    uint32_t headerSize() const;
    off_t dataSizeOffset() const { return static_cast<off_t>(headerSize()) - 4; }
    static constexpr off_t RiffSizeOffset = 4;

    void st_init(const StateEvent* e);
    void st_infoChunk(const StateEvent* e);
    void st_fmtChunk(const StateEvent* e);
    void st_data(const StateEvent* e);
    void st_finish(const StateEvent* e);

    size_t writeBytes(const void* data, size_t n);
    void writeHeaderBytes(const std::string& bytes);
    bool writeData(const PelWavDataChunk& chunk);
    // The pieces of a new file: created, its INFO list, its format.
    void openFile(const PelWavInfoDataHCI& info);
    void writeInfo(const PelWavInfoDataHCI& info);
    void writeFormat();
    // Closes the full file and opens the next with the same format, its
    // INFO record saying where in the stream it begins.
    void continueInNextFile();
    // Takes away a file that got no header and cannot be a WAV file.
    void discardFile();
    bool flushPending();
    bool syncSizes();
    void dropUnwritten();

    int m_fd = -1;
    bool m_failed = false;
    bool m_headerDone = false;
    bool m_fileCreated = false;
    int m_maxLength = 0;
    std::string m_path;
    std::string m_outputFileName;
    uint32_t m_dataWritten = 0;
    uint32_t m_infoSize = 0;
    PelWavFmtData m_fmt;
    PelWavSetupData m_setup;
    const uint32_t m_fmtChunkSize = 16;
    const uint16_t m_compCode = 1;
    std::vector<uint8_t> m_infoBuffer;
    uint64_t m_lastSeqNum = 0;
    // The last INFO record taken, and the frames written since.
    std::unique_ptr<PelWavInfoDataHCI> m_lastInfo;
    uint64_t m_framesSinceInfo = 0;
    uint32_t m_sizeLimit = UINT32_MAX;
    int m_continuations = 0;
    std::string m_continuedFrom;
    std::string m_formatProblem;
    // length() of m_lengthFrom bytes at m_lengthPerSecond.
    mutable uint64_t m_lengthPerSecond = 0;
    mutable uint64_t m_lengthFrom = 0;
    mutable uint32_t m_length = 0;
    WavWriteErr m_errorCode = WavErrNone;
    // Samples on their way to the disk: a live stream comes in chunks of
    // little more than a kilobyte, too small for a system call each.
    PelWavDiskQueue m_queue;
};
