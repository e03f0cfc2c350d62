// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

// Collects what the process writes to standard output, from any thread,
// until finish(). Test output is swallowed meanwhile, so take the text
// first and compare afterwards.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        if (pipe(m_pipe) != 0)
            qFatal("StdoutCapture: no pipe");
        fcntl(m_pipe[0], F_SETFL, fcntl(m_pipe[0], F_GETFL) | O_NONBLOCK);
        fcntl(m_pipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(m_pipe[1], F_SETFD, FD_CLOEXEC);
        dup2(m_pipe[1], STDOUT_FILENO);
    }

    ~StdoutCapture() { finish(); }

    // What has been written so far (the pipe is drained so writers never block).
    const QByteArray& text()
    {
        std::cout.flush();
        std::fflush(stdout);
        drain();
        return m_text;
    }

    QByteArray finish()
    {
        if (m_saved >= 0) {
            text();
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            close(m_pipe[1]);
            drain();
            close(m_pipe[0]);
            m_saved = -1;
        }
        return m_text;
    }

private:
    void drain()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(m_pipe[0], buf, sizeof buf);
            if (n <= 0)
                break;
            m_text.append(buf, int(n));
        }
    }

    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
    QByteArray m_text;
};
