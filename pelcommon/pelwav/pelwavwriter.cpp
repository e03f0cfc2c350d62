// SPDX-License-Identifier: MIT
#include "pelwavwriter.h"

#include "pelendian.h"
#include "peldiagnostics.h"

#include "pelwavdatachunk.h"
#include "pelwavinfodatahci.h"
#include "pelwavnames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The writer's lines go through the libraries' diagnostics switch.
void diag(const std::string& line)
{
    if (PelDiagnostics::enabled())
        PelDiagnostics::out() << line << std::endl;
}
// Room for the INFO payload of 255 channels; a larger one (a very long
// creator or file name) grows the buffer instead of overrunning it.
const size_t infoBufferSize = 32000;

template <typename T>
void appendLE(std::string& out, T v)
{
    uint8_t le[sizeof(T)];
    PelEndian::storeLE<T>(le, v);
    out.append(reinterpret_cast<const char*>(le), sizeof(T));
}

void appendU16(std::string& out, uint16_t v)
{
    appendLE<uint16_t>(out, v);
}

void appendU32(std::string& out, uint32_t v)
{
    appendLE<uint32_t>(out, v);
}

bool writeAt(int fd, uint32_t value, off_t offset)
{
    uint8_t le[4];
    PelEndian::storeLE<uint32_t>(le, value);
    return pwrite(fd, le, sizeof le, offset) == static_cast<ssize_t>(sizeof le);
}

// Owners hand the writer nothing but WavStreamEvents.
const WavStreamEvent* streamEvent(const StateEvent* e)
{
    return static_cast<const WavStreamEvent*>(e);
}

// The event's record as a T when it is one, else null.
template <typename T>
T* record(const WavStreamEvent* ev, PelWavEventData::Kind kind)
{
    PelWavEventData* data = ev->data();
    return data && data->kind() == kind ? static_cast<T*>(data) : nullptr;
}

PelWavInfoDataHCI* infoRecord(const WavStreamEvent* ev)
{
    return record<PelWavInfoDataHCI>(ev, PelWavEventData::Kind::InfoHCI);
}

PelWavSetupData* setupRecord(const WavStreamEvent* ev)
{
    return record<PelWavSetupData>(ev, PelWavEventData::Kind::Setup);
}

// The event's INFO record; any other record is consumed and ignored.
const PelWavInfoDataHCI* infoElseConsume(const StateEvent* e)
{
    const WavStreamEvent* ev = streamEvent(e);
    if (!ev)
        return nullptr;
    const PelWavInfoDataHCI* info = infoRecord(ev);
    if (!info)
        ev->handled = true;
    return info;
}
} // namespace

const std::map<int, std::string> PelWavWriter::_errorStringMap = {
    {WavErrNone, "No Error."},
    {WavErrOpen, "Error opening wav file for writing."},
    {WavErrInfo, "Failed to write header data (INFO)."},
    {WavErrFmt, "Failed to write header data (fmt)."},
    {WavErrData, "Failed to write wav data."},
    {WavErrFinish, "Failed to finish file. RIFF size may be invalid."},
    {WavErrNames, "No free file name: the name and its numbered variants are all taken."},
    {WavErrFormat, "The stream's sample format cannot be stored in a WAV file."},
};

PelWavWriter::PelWavWriter()
    : PelWavWriter(0, std::string())
{ }

PelWavWriter::PelWavWriter(unsigned int maxLength, std::string path)
    : FiniteStateMachine(state(&PelWavWriter::st_init))
    , m_maxLength(static_cast<int>(maxLength))
    , m_path(std::move(path))
    , m_infoBuffer(infoBufferSize)
{
    addEndState(state(&PelWavWriter::st_finish));
}

PelWavWriter::~PelWavWriter()
{
    // An owner that forgot to stop still gets a readable file.
    finishFile();
}

std::string PelWavWriter::errorStr(WavWriteErr code)
{
    const auto it = _errorStringMap.find(code);
    return it == _errorStringMap.end() ? std::string("Unknown Error.") : it->second;
}

uint32_t PelWavWriter::length() const
{
    const uint64_t perSecond =
        static_cast<uint64_t>(m_setup.bytesPerSample()) * m_setup.sampleRate() * m_fmt.numChannels();
    // Without a format there are no seconds to count.
    if (perSecond == 0)
        return 0;
    // Asked for every chunk of a fast stream, and a 64-bit division costs
    // more than the rest of the chunk's handling; an answer stands for a
    // whole second of samples.
    if (perSecond != m_lengthPerSecond || m_dataWritten < m_lengthFrom || m_dataWritten - m_lengthFrom >= perSecond) {
        m_lengthPerSecond = perSecond;
        m_length = static_cast<uint32_t>(m_dataWritten / perSecond);
        m_lengthFrom = m_length * perSecond;
    }
    return m_length;
}

uint32_t PelWavWriter::headerSize() const
{
    constexpr uint32_t riffHead = 12;
    constexpr uint32_t chunkHead = 8;
    return riffHead + chunkHead + m_infoSize + chunkHead + m_fmtChunkSize + chunkHead;
}

// Everything after the RIFF chunk's own 8-byte head.
uint32_t PelWavWriter::riffChunkSize() const
{
    return headerSize() - 8 + m_dataWritten;
}

size_t PelWavWriter::writeBytes(const void* data, size_t n)
{
    if (m_failed || m_fd < 0) {
        m_failed = true;
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t k = ::write(m_fd, p + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            m_failed = true;
            break;
        }
        done += static_cast<size_t>(k);
    }
    return done;
}

void PelWavWriter::writeHeaderBytes(const std::string& bytes)
{
    writeBytes(bytes.data(), bytes.size());
}

// After a failed write the file ends with the last sample bytes that were
// written whole, so that what is there stays readable once the sizes are
// patched; samples still waiting are lost with the failed ones.
void PelWavWriter::dropUnwritten()
{
    m_dataWritten = static_cast<uint32_t>(m_queue.written());
    if (m_fd >= 0 && m_headerDone) {
        const off_t end = static_cast<off_t>(headerSize()) + m_dataWritten;
        if (ftruncate(m_fd, end) != 0 || lseek(m_fd, end, SEEK_SET) != end)
            m_headerDone = false;
    }
}

// Every sample handed over is on disk when this returns true.
bool PelWavWriter::flushPending()
{
    if (m_failed)
        return false;
    if (!m_queue.flush(m_fd)) {
        m_failed = true;
        dropUnwritten();
        return false;
    }
    return true;
}

bool PelWavWriter::writeData(const PelWavDataChunk& chunk)
{
    if (m_failed || m_fd < 0) {
        m_failed = true;
        return false;
    }
    // A RIFF file holds little-endian samples, whatever order the stream
    // sent them in: a big-endian chunk is turned around on its way in.
    const unsigned width = chunk.bitDepth() / 8u;
    const unsigned reverse = chunk.isBigEndian() && width >= 2 ? width : 0;
    if (!m_queue.append(m_fd, chunk.data(), chunk.dataSize(), reverse, size_t(width) * chunk.numChannels())) {
        m_failed = true;
        dropUnwritten();
        return false;
    }
    return true;
}

// Once a second the header is brought up to date with the samples on
// disk, so that a file cut off by a kill or a power cut reads as a WAV of
// all but its last second. A file that was unlinked (its folder removed)
// would swallow every later write without a word: that is a failure too.
bool PelWavWriter::syncSizes()
{
    struct stat st;
    if (fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        m_failed = true;
        return false;
    }
    // The sizes follow the samples they count, never run ahead of them.
    if (!m_queue.syncSizes(m_fd, riffChunkSize(), RiffSizeOffset, m_dataWritten, dataSizeOffset())) {
        m_failed = true;
        dropUnwritten();
        return false;
    }
    return true;
}

std::string PelWavWriter::formatProblem(uint32_t sampleRate, unsigned bitDepth, unsigned channels)
{
    if (sampleRate == 0 || sampleRate > MaxSampleRate)
        return "a sample rate of " + std::to_string(sampleRate) + " Hz (the recorders offer 1 to " +
            std::to_string(MaxSampleRate) + ")";
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 24 && bitDepth != 32)
        return std::to_string(bitDepth) + "-bit samples (a file holds 8, 16, 24 or 32)";
    if (channels == 0 || channels > MaxChannels)
        return std::to_string(channels) + " channels (a file holds 1 to " + std::to_string(MaxChannels) + ")";
    return std::string();
}

void PelWavWriter::openFile(const PelWavInfoDataHCI& info)
{
    m_outputFileName = info.filename() + ".wav";
    m_failed = false;
    m_headerDone = false;
    bool namesTaken = false;
    if (m_fd >= 0) {
        m_failed = true;
    } else {
        // Names come from the second a file begins: a stream started again
        // within that second would otherwise wipe the file just written.
        // An existing file is never replaced; the new one gets a number.
        m_fd = ::open((m_path + "/" + m_outputFileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        for (int n = 2; m_fd < 0 && errno == EEXIST && n <= MaxNameNumber; ++n) {
            m_outputFileName = info.filename() + "_" + std::to_string(n) + ".wav";
            m_fd = ::open((m_path + "/" + m_outputFileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        namesTaken = m_fd < 0 && errno == EEXIST;
        if (m_fd < 0)
            m_failed = true;
    }
    m_fileCreated = !m_failed;
    diag("Opening file: " + m_outputFileName);
    // Every name is taken: no disk or permission is to blame.
    if (namesTaken) {
        m_outputFileName = info.filename() + ".wav";
        m_errorCode = WavErrNames;
    } else if (m_failed) {
        m_errorCode = WavErrOpen;
    }

    m_dataWritten = 0;
    m_framesSinceInfo = 0;
    m_queue.restart();
    m_infoSize = 0;
    std::string riff(wavChunkNames[WavChunkRiff], 4);
    appendU32(riff, 0);
    riff.append(wavChunkNames[WavChunkWave], 4);
    writeHeaderBytes(riff);
}

void PelWavWriter::writeInfo(const PelWavInfoDataHCI& info)
{
    const size_t needed = info.serializedSize();
    if (needed > m_infoBuffer.size())
        m_infoBuffer.resize(needed);
    size_t size = 0;
    info.serialize(&size, m_infoBuffer.data());

    std::string list(wavChunkNames[WavChunkList], 4);
    appendU32(list, static_cast<uint32_t>(size));
    list.append(reinterpret_cast<const char*>(m_infoBuffer.data()), size);
    writeHeaderBytes(list);
    if (m_failed && m_errorCode != WavErrNames)
        m_errorCode = WavErrInfo;
    m_infoSize += static_cast<uint32_t>(size);
}

void PelWavWriter::writeFormat()
{
    const uint32_t channels = m_fmt.numChannels();
    const uint32_t bytesPerSample = m_setup.bytesPerSample();
    std::string fmt(wavChunkNames[WavChunkFmt], 4);
    appendU32(fmt, m_fmtChunkSize);
    appendU16(fmt, m_compCode);
    appendU16(fmt, static_cast<uint16_t>(channels));
    appendU32(fmt, m_setup.sampleRate());
    appendU32(fmt, static_cast<uint32_t>(static_cast<uint64_t>(m_setup.sampleRate()) * channels * bytesPerSample));
    appendU16(fmt, static_cast<uint16_t>(bytesPerSample * channels));
    appendU16(fmt, m_setup.bitDepth());
    fmt.append(wavChunkNames[WavChunkData], 4);
    appendU32(fmt, m_dataWritten);
    writeHeaderBytes(fmt);
    if (m_failed) {
        if (m_errorCode != WavErrNames)
            m_errorCode = WavErrFmt;
    } else {
        m_headerDone = true;
    }
    // From here on the file is a valid (empty) WAV, whatever happens to
    // the process.
    if (m_headerDone && !syncSizes())
        m_errorCode = WavErrFmt;
}

void PelWavWriter::discardFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (m_fileCreated)
        ::unlink((m_path + "/" + m_outputFileName).c_str());
    m_fileCreated = false;
    m_headerDone = false;
    m_dataWritten = 0;
    m_infoSize = 0;
}

void PelWavWriter::continueInNextFile()
{
    // Named and stamped as the stream's last INFO record, with the sample
    // number of the first frame it holds, so that the two files join up.
    PelWavInfoDataHCI next(*m_lastInfo);
    next.setSeqNum(m_lastInfo->seqNum() + m_framesSinceInfo);
    if (m_setup.sampleRate() > 0)
        next.setTime(m_lastInfo->timestamp() + static_cast<int>(m_framesSinceInfo / m_setup.sampleRate()));
    const std::string full = m_outputFileName;
    const uint64_t frames = m_framesSinceInfo;
    finishFile();
    openFile(next);
    writeInfo(next);
    writeFormat();
    m_framesSinceInfo = frames;
    m_continuedFrom = full;
    ++m_continuations;
    diag(full + " holds the 4 GiB a WAV file can; the samples go on in " + m_outputFileName);
}

void PelWavWriter::st_init(const StateEvent* e)
{
    const PelWavInfoDataHCI* info = infoElseConsume(e);
    if (!info)
        return;
    openFile(*info);
    transition(state(&PelWavWriter::st_infoChunk));
}

void PelWavWriter::st_infoChunk(const StateEvent* e)
{
    const PelWavInfoDataHCI* info = infoElseConsume(e);
    if (!info)
        return;
    writeInfo(*info);
    m_lastSeqNum = info->seqNum();
    m_lastInfo.reset(new PelWavInfoDataHCI(*info));
    transition(state(&PelWavWriter::st_fmtChunk));
}

void PelWavWriter::st_fmtChunk(const StateEvent* e)
{
    const WavStreamEvent* ev = streamEvent(e);
    if (!ev)
        return;
    ev->handled = true;
    if (auto* info = infoRecord(ev)) {
        m_fmt.setNumChannels(info->numChannels());
        return;
    }
    auto* setup = setupRecord(ev);
    if (!setup)
        return;
    m_setup.setBitDepth(setup->bitDepth());
    m_setup.setGain(setup->gain());
    m_setup.setSampleRate(setup->sampleRate());
    m_setup.setBigEndian(setup->isBigEndian());
    m_formatProblem = formatProblem(m_setup.sampleRate(), m_setup.bitDepth(), m_fmt.numChannels());
    if (!m_formatProblem.empty()) {
        // A header of this format would give a file no reader opens.
        diag("Format refused: " + m_formatProblem);
        discardFile();
        m_errorCode = WavErrFormat;
        transition(state(&PelWavWriter::st_init));
        return;
    }
    writeFormat();
    transition(state(&PelWavWriter::st_data));
}

void PelWavWriter::st_data(const StateEvent* e)
{
    const WavStreamEvent* ev = streamEvent(e);
    if (!ev)
        return;
    if (auto* chunk = record<PelWavDataChunk>(ev, PelWavEventData::Kind::Data)) {
        const uint32_t size = chunk->dataSize();
        // A RIFF file cannot grow past 4 GiB: the samples go on in the next
        // file before the sizes would wrap.
        if (static_cast<uint64_t>(riffChunkSize()) + size > m_sizeLimit && m_dataWritten > 0 && m_lastInfo)
            continueInNextFile();
        if (writeData(*chunk)) {
            m_dataWritten += size;
            m_framesSinceInfo += chunk->numSamples();
        } else {
            diag("DISK WRITE ERROR!!!");
            if (m_errorCode != WavErrNames)
                m_errorCode = WavErrData;
        }
        if (length() < static_cast<uint32_t>(m_maxLength > 0 ? m_maxLength : 0) &&
            chunk->numChannels() == m_fmt.numChannels()) {
            ev->handled = true;
        } else {
            transition(state(&PelWavWriter::st_finish));
        }
        return;
    }

    if (auto* setup = setupRecord(ev)) {
        ev->handled = true;
        if (setup->sampleRate() == m_setup.sampleRate() && setup->bitDepth() == m_setup.bitDepth() &&
            setup->gain() == m_setup.gain() && setup->isBigEndian() == m_setup.isBigEndian())
            return;
        diag("------------------ Setup change! ------------------");
        m_setup.setSampleRate(setup->sampleRate());
        m_setup.setBitDepth(setup->bitDepth());
        m_setup.setGain(setup->gain());
        m_setup.setBigEndian(setup->isBigEndian());
        transition(state(&PelWavWriter::st_finish));
        return;
    }

    if (auto* info = infoRecord(ev)) {
        if (info->seqNum() - m_lastSeqNum == m_setup.sampleRate()) {
            m_lastSeqNum = info->seqNum();
            if (m_lastInfo)
                *m_lastInfo = *info;
            m_framesSinceInfo = 0;
            ev->handled = true;
            if (!m_failed && !syncSizes()) {
                diag("DISK WRITE ERROR!!!");
                m_errorCode = WavErrData;
            }
            return;
        }
        diag("------------------ Data miss! ------------------");
        transition(state(&PelWavWriter::st_finish));
        return;
    }

    ev->handled = true;
}

void PelWavWriter::st_finish(const StateEvent* e)
{
    finishFile();
    if (const WavStreamEvent* ev = streamEvent(e))
        ev->handled = true;
    transition(state(&PelWavWriter::st_init));
}

void PelWavWriter::finishFile()
{
    if (m_fd < 0)
        return;
    diag("closing file");
    bool ok = true;
    // Without a complete header there are no size fields to patch.
    // Samples that cannot go are a failed write like any other.
    if (m_headerDone && !m_failed && !flushPending()) {
        diag("DISK WRITE ERROR!!!");
        if (m_errorCode == WavErrNone)
            m_errorCode = WavErrData;
    }
    // Sizes of what is on disk, also when the last samples could not go.
    if (m_headerDone) {
        ok = writeAt(m_fd, riffChunkSize(), RiffSizeOffset) && writeAt(m_fd, m_dataWritten, dataSizeOffset()) && ok;
    }
    // Space claimed for samples that never came goes back to the disk. The
    // file is whole either way, so a refusal is no failure of it.
    struct stat st;
    if (m_queue.claimedBeyondEnd() && fstat(m_fd, &st) == 0 && ftruncate(m_fd, st.st_size) != 0)
        diag("could not give back the space claimed past the end of " + m_outputFileName);
    if (::close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    m_headerDone = false;
    if (!ok) {
        m_failed = true;
        // The first failure is the one to report.
        if (m_errorCode == WavErrNone)
            m_errorCode = WavErrFinish;
    }
}

void PelWavWriter::reset()
{
    finishFile();
    transition(state(&PelWavWriter::st_init));
}
