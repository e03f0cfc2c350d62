// SPDX-License-Identifier: MIT
/*
 * The least a discovery client can do, as the baseline of the discovery
 * benchmark: one socket bound to the any-address with a 2 MiB receive
 * buffer, one enquiry broadcast to 255.255.255.255:62726, then every reply
 * read and counted by unique MAC address until N are in or the network has
 * been quiet for QUIET_MS. Prints "found F last_ms T" (T: from the send to
 * the reply of the last new device).
 *
 *   bench_discovery_client N [QUIET_MS [COPIES INTERVAL_MS]]
 *
 * With COPIES, the enquiry goes COPIES times, INTERVAL_MS apart, and the run
 * ends once no new device has answered for QUIET_MS after the last copy,
 * whatever N says: a list that ends when the fleet is quiet, done the least
 * costly way.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Open addressing over the 48-bit MAC keys; sized for the largest fleet. */
#define SLOTS (1u << 16)
static uint64_t seen[SLOTS];

static int remember(uint64_t key)
{
    uint32_t h = (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 48) & (SLOTS - 1);
    key |= 1ull << 63; /* never zero */
    while (seen[h]) {
        if (seen[h] == key)
            return 0;
        h = (h + 1) & (SLOTS - 1);
    }
    seen[h] = key;
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_discovery_client N [QUIET_MS]\n");
        return 2;
    }
    const long expected = strtol(argv[1], NULL, 10);
    const int quiet = argc > 2 ? atoi(argv[2]) : 1000;
    const int copies = argc > 4 ? atoi(argv[3]) : 0;
    const int interval = argc > 4 ? atoi(argv[4]) : 0;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        perror("socket");
        return 1;
    }
    int on = 1, size = 2 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    if (bind(fd, (struct sockaddr*)&local, sizeof local) != 0) {
        perror("bind");
        return 1;
    }
    socklen_t len = sizeof local;
    getsockname(fd, (struct sockaddr*)&local, &len);
    const uint16_t port = ntohs(local.sin_port);

    /* "*", code 87, length 11, then type, serial, MAC (all zero: everyone),
     * the response port, and a CRC nobody checks. */
    uint8_t frame[17] = {0x2A, 87, 11, 0};
    frame[13] = (uint8_t)(port & 0xff);
    frame[14] = (uint8_t)(port >> 8);
    struct sockaddr_in to = {0};
    to.sin_family = AF_INET;
    to.sin_port = htons(62726);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);

    const double start = now_ms();
    if (sendto(fd, frame, sizeof frame, 0, (struct sockaddr*)&to, sizeof to) != (ssize_t)sizeof frame) {
        perror("sendto");
        return 1;
    }
    long found = 0;
    double last = 0;
    uint8_t buf[2048];
    int sent = 1;
    while (copies > 0 || found < expected) {
        int wait = quiet;
        if (copies > 0) {
            const double now = now_ms() - start;
            if (sent < copies && now >= (double)sent * interval) {
                sendto(fd, frame, sizeof frame, 0, (struct sockaddr*)&to, sizeof to);
                ++sent;
                continue;
            }
            const double lastCopy = (double)(copies - 1) * interval;
            const double end = (last > lastCopy ? last : lastCopy) + quiet;
            /* Nothing answering at all: give up as the lists do at their wait. */
            if (sent >= copies && now >= end && (found > 0 || now >= 30000))
                break;
            double until = sent < copies ? (double)sent * interval - now : end - now;
            wait = until < 1 ? 1 : (int)until;
        }
        struct pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0)
            break;
        if (ready == 0) {
            if (copies > 0)
                continue;
            break;
        }
        for (;;) {
            const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0)
                break;
            /* An enquiry reply: marker, code 87, payload type, serial, MAC. */
            if (n < 4 + 9 || buf[0] != 0x2A || buf[1] != 87)
                continue;
            uint64_t key = 0;
            for (int i = 0; i < 6; ++i)
                key = (key << 8) | buf[4 + 3 + i];
            if (remember(key)) {
                ++found;
                last = now_ms() - start;
            }
        }
    }
    printf("found %ld last_ms %.3f\n", found, last);
    return found > 0 ? 0 : 1;
}
