// SPDX-License-Identifier: MIT
/*
 * The least a stream client can do, as the baseline of the stream CPU
 * benchmark: connect to a recorder's stream port, send the start frame,
 * read the stream in large blocks for SECONDS and find the samples of
 * every data frame. With OUTFILE the samples are also written there,
 * gathered into 1 MiB writes, as the least a logger can do. Prints
 * "samples BYTES" (sample bytes found) when the time is up.
 *
 *   bench_stream_reader HOST PORT SECONDS [OUTFILE]
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define CODE_DATA 0x31
#define SYNC 0x2A
#define TYPE_EVENT_KEY 0x41
#define TYPE_STREAM_DATA 0x42

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static unsigned char out_buf[1 << 20];
static size_t out_fill;
static int out_fd = -1;

static void emit(const unsigned char* p, size_t n)
{
    if (out_fd < 0)
        return;
    if (out_fill + n > sizeof(out_buf)) {
        if (write(out_fd, out_buf, out_fill) != (ssize_t)out_fill)
            exit(3);
        out_fill = 0;
    }
    memcpy(out_buf + out_fill, p, n);
    out_fill += n;
}

/* The sample bytes of one data payload: its chunks in order, an event key
 * (16 bytes, 20 in version 1) and the data chunk (12 bytes, then samples). */
static unsigned long long payload_samples(const unsigned char* p, size_t n)
{
    unsigned long long found = 0;
    size_t at = 0;
    while (at + 5 <= n) {
        const unsigned char type = p[at], version = p[at + 1];
        if (type == TYPE_EVENT_KEY) {
            at += version ? 20 : 16;
        } else if (type == TYPE_STREAM_DATA && at + 12 <= n) {
            const size_t samples = n - at - 12;
            emit(p + at + 12, samples);
            found += samples;
            break;
        } else {
            break;
        }
    }
    return found;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: bench_stream_reader HOST PORT SECONDS [OUTFILE]\n");
        return 1;
    }
    const double seconds = atof(argv[3]);
    if (argc > 4 && (out_fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0)
        return 1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)atoi(argv[2]));
    inet_pton(AF_INET, argv[1], &to.sin_addr);
    if (fd < 0 || connect(fd, (struct sockaddr*)&to, sizeof(to)) != 0)
        return 2;
    const unsigned char start[8] = {0x33, 0x2A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
    if (write(fd, start, sizeof(start)) != (ssize_t)sizeof(start))
        return 2;
    /* A second's wait for data at most, so that the time is kept. */
    struct timeval tv = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

    static unsigned char buf[(1 << 18) + 65536 + 4];
    size_t have = 0;
    unsigned long long samples = 0;
    const double end = now_s() + seconds;
    while (now_s() < end) {
        const ssize_t got = read(fd, buf + have, sizeof(buf) - have);
        if (got <= 0)
            continue;
        have += (size_t)got;
        size_t at = 0;
        while (have - at >= 4) {
            if (buf[at + 1] != SYNC) {
                ++at; /* not at a frame: slide */
                continue;
            }
            const size_t len = ((size_t)buf[at + 2] << 8) | buf[at + 3];
            if (have - at < 4 + len)
                break;
            if (buf[at] == CODE_DATA)
                samples += payload_samples(buf + at + 4, len);
            at += 4 + len;
        }
        memmove(buf, buf + at, have - at);
        have -= at;
    }
    if (out_fd >= 0 && out_fill && write(out_fd, out_buf, out_fill) != (ssize_t)out_fill)
        return 3;
    printf("samples %llu\n", samples);
    return 0;
}
