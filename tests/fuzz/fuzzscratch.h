#pragma once

// Shared by the targets that go through files: unless TMPDIR names a place
// (as the suite does for each test), their scratch folder lies in memory
// where the machine has a tmpfs, so that an execution costs no disk I/O (a
// file rewritten on ext4 has its blocks forced out when it closes). Removed
// at exit.

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

inline QString fuzzScratchDir()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
            return std::make_unique<QTemporaryDir>(shm.filePath() + QStringLiteral("/vantor-fuzz-XXXXXX"));
        return std::make_unique<QTemporaryDir>();
    }();
    return dir->path();
}

