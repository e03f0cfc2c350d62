// SPDX-License-Identifier: MIT
#include "programrun.h"

#include <QElapsedTimer>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks and executes the program with its standard output on a pipe, and drains that pipe until
// the last writer closes it. Only then is the child reaped, with wait4, which also returns its
// resource usage. Reading first matters: a child facing a full pipe would block and never exit.
// When the pipe cannot be made, the result stays not ok.
ProgramRun ProgramRun::of(const QString& program, const QStringList& args, int killAfterMs)
{
    ProgramRun run;
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        return run;
    std::vector<QByteArray> storage {program.toLocal8Bit()};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    // These pointers lead into storage, which must not change from here until execv.
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    bool killed = false;
    char buffer[65536];
    for (;;) {
        // The 20 ms timeout lets the limits below be checked while the program is silent.
        pollfd p {pipeFd[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const ssize_t n = ::read(pipeFd[0], buffer, sizeof(buffer));
            if (n > 0) {
                run.out.append(buffer, static_cast<int>(n));
                continue;
            }
            if (n == 0)
                break;
        }
        if (!killed && killAfterMs > 0 && clock.elapsed() > killAfterMs) {
            ::kill(pid, SIGTERM);
            killed = true;
        }
        if (clock.elapsed() > 120000) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(pipeFd[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.ms = clock.nsecsElapsed() / 1e6;
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200.
    run.peakMb = usage.ru_maxrss / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A program stopped by the requested SIGTERM counts as ok, whatever its status.
    run.ok = killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}
