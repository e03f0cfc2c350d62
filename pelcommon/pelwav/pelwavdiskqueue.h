#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <thread>
#include <vector>

// Writes a WAV file's samples on a thread of its own, in the order they
// were handed over, so that filling the next buffer and the system's copy
// of the last one overlap. At most one write is on its way at a time: a
// failure shows at the next hand-over or wait, one write later. The two
// threads share nothing but the buffer on its way; pipes carry the jobs
// and their results, so no lock is needed.
class PELCOMMON_EXPORT PelWavDiskQueue
{
public:
    // Handing over wakes a thread, so not too small; small enough to still
    // be in the cache when the system copies it (a 1 MiB buffer cost a
    // process logging 100 recorders a fifth more CPU).
    static constexpr size_t BufferSize = 262144;

    PelWavDiskQueue();
    ~PelWavDiskQueue();

    PelWavDiskQueue(const PelWavDiskQueue&) = delete;
    PelWavDiskQueue& operator=(const PelWavDiskQueue&) = delete;

    // Samples for the file: false when it is known that an earlier write
    // failed (nothing more goes to that file).
    bool append(int fd, const uint8_t* data, size_t size);
    // Sends what was appended and then the two size fields (each written
    // at its offset), and waits until all of it is done.
    bool syncSizes(int fd, uint32_t riffSize, off_t riffOffset, uint32_t dataSize, off_t dataOffset);
    // Sends what was appended and waits until it is written.
    bool flush(int fd);
    // Forgets what was appended and not sent; for a new file.
    void restart();

    // Bytes confirmed written since restart(): of a write cut short, the
    // chunks (appends) that went whole.
    uint64_t written() const { return m_written; }
    bool failed() const { return m_failed; }

    // Whether the thread could be started; without it nothing is written.
    bool ok() const { return m_jobs[1] >= 0; }

private:
    struct Job
    {
        int kind;
        int fd;
        const uint8_t* data;
        size_t size;
        // Where the chunks in data end: a write cut short keeps those whole.
        const std::vector<size_t>* ends;
        uint32_t riffSize;
        uint32_t dataSize;
        off_t riffOffset;
        off_t dataOffset;
    };
    struct Result
    {
        size_t written;
        bool ok;
    };
    enum Kind { Write, Sizes, Stop };

    void send(const Job& job);
    bool submit(int fd);
    void waitIdle();
    static void run(int jobs, int results);

    // Left uninitialised: a slow stream touches only the pages it fills.
    std::unique_ptr<uint8_t[]> m_buffers[2];
    std::vector<size_t> m_ends[2];
    int m_filling = 0;
    size_t m_fill = 0;
    int m_inFlight = 0;
    uint64_t m_written = 0;
    bool m_failed = false;
    int m_jobs[2] = {-1, -1};
    int m_results[2] = {-1, -1};
    std::thread m_thread;
};
