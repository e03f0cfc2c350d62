#include "pelwavdiskqueue.h"

#include "pelendian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

// Jobs and results are far smaller than PIPE_BUF: each goes whole.
template <typename T> bool readWhole(int fd, T* value)
{
    for (;;) {
        const ssize_t n = ::read(fd, value, sizeof *value);
        if (n == static_cast<ssize_t>(sizeof *value))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

template <typename T> void writeWhole(int fd, const T& value)
{
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool writeAll(int fd, const uint8_t* p, size_t n, size_t* done)
{
    *done = 0;
    while (*done < n) {
        const ssize_t k = ::write(fd, p + *done, n - *done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        *done += static_cast<size_t>(k);
    }
    return true;
}

bool writeAt(int fd, uint32_t value, off_t offset)
{
    uint8_t le[4];
    PelEndian::storeLE<uint32_t>(le, value);
    return pwrite(fd, le, sizeof le, offset) == static_cast<ssize_t>(sizeof le);
}

} // namespace

PelWavDiskQueue::PelWavDiskQueue()
{
    m_buffers[0].reset(new uint8_t[BufferSize]);
    m_buffers[1].reset(new uint8_t[BufferSize]);
    m_ends[0].reserve(1024);
    m_ends[1].reserve(1024);
    if (pipe2(m_jobs, O_CLOEXEC) != 0) {
        m_jobs[0] = m_jobs[1] = -1;
        m_failed = true;
        return;
    }
    if (pipe2(m_results, O_CLOEXEC) != 0) {
        ::close(m_jobs[0]);
        ::close(m_jobs[1]);
        m_jobs[0] = m_jobs[1] = m_results[0] = m_results[1] = -1;
        m_failed = true;
        return;
    }
    m_thread = std::thread(&PelWavDiskQueue::run, m_jobs[0], m_results[1]);
}

PelWavDiskQueue::~PelWavDiskQueue()
{
    if (m_thread.joinable()) {
        waitIdle();
        Job stop = {};
        stop.kind = Stop;
        send(stop);
        m_thread.join();
    }
    for (int fd : {m_jobs[0], m_jobs[1], m_results[0], m_results[1]})
        if (fd >= 0)
            ::close(fd);
}

// The writing thread: one job at a time, each answered. After a failed
// write it leaves the file alone until told about a new one, so the file
// ends with the last write that went through.
void PelWavDiskQueue::run(int jobs, int results)
{
    bool broken = false;
    Job job;
    while (readWhole(jobs, &job) && job.kind != Stop) {
        Result r = {0, false};
        if (job.fd < 0) {
            broken = false; // a new file
            r.ok = true;
        } else if (!broken && job.kind == Write) {
            r.ok = writeAll(job.fd, job.data, job.size, &r.written);
            if (!r.ok) {
                const auto end = std::upper_bound(job.ends->begin(), job.ends->end(), r.written);
                r.written = end == job.ends->begin() ? 0 : *(end - 1);
            }
        } else if (!broken) {
            r.ok = writeAt(job.fd, job.riffSize, job.riffOffset) && writeAt(job.fd, job.dataSize, job.dataOffset);
        }
        broken = !r.ok;
        writeWhole(results, r);
    }
}

void PelWavDiskQueue::send(const Job& job)
{
    writeWhole(m_jobs[1], job);
    ++m_inFlight;
}

void PelWavDiskQueue::waitIdle()
{
    Result r;
    while (m_inFlight > 0 && readWhole(m_results[0], &r)) {
        --m_inFlight;
        m_written += r.written;
        if (!r.ok)
            m_failed = true;
    }
}

// The filled buffer goes; the other one, free once the write before has
// finished, is filled next.
bool PelWavDiskQueue::submit(int fd)
{
    waitIdle();
    if (m_failed || !ok())
        return false;
    if (m_fill == 0)
        return true;
    Job job = {};
    job.kind = Write;
    job.fd = fd;
    job.data = m_buffers[m_filling].get();
    job.size = m_fill;
    job.ends = &m_ends[m_filling];
    send(job);
    m_filling ^= 1;
    m_fill = 0;
    m_ends[m_filling].clear();
    return true;
}

bool PelWavDiskQueue::append(int fd, const uint8_t* data, size_t size)
{
    if (m_failed)
        return false;
    if (m_fill + size > BufferSize && !submit(fd))
        return false;
    if (size > BufferSize) {
        // Too large to copy: written here and now, after what went before.
        waitIdle();
        size_t done = 0;
        const bool ok = !m_failed && writeAll(fd, data, size, &done);
        if (ok)
            m_written += done;
        m_failed = m_failed || !ok;
        return ok;
    }
    std::memcpy(m_buffers[m_filling].get() + m_fill, data, size);
    m_fill += size;
    m_ends[m_filling].push_back(m_fill);
    return true;
}

bool PelWavDiskQueue::flush(int fd)
{
    const bool sent = submit(fd);
    waitIdle();
    return sent && !m_failed;
}

bool PelWavDiskQueue::syncSizes(int fd, uint32_t riffSize, off_t riffOffset, uint32_t dataSize, off_t dataOffset)
{
    if (!submit(fd))
        return false;
    Job job = {};
    job.kind = Sizes;
    job.fd = fd;
    job.riffSize = riffSize;
    job.riffOffset = riffOffset;
    job.dataSize = dataSize;
    job.dataOffset = dataOffset;
    send(job);
    waitIdle();
    return !m_failed;
}

void PelWavDiskQueue::restart()
{
    waitIdle();
    m_fill = 0;
    m_ends[m_filling].clear();
    m_written = 0;
    m_failed = !ok();
    if (ok()) {
        Job job = {};
        job.kind = Write;
        job.fd = -1;
        send(job);
        waitIdle();
    }
}
