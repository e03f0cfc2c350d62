// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// vantorctl fetch beside curl on the loads a recorder's folder brings: one
// very large recording, many large ones, very many small ones (the memory
// each client needs) and small ones over a slow link. Each runs its own
// vsftpd on a recorder address of the private LAN and writes every copy
// to the same disk; each prints its BENCH figures and returns false when a
// copy did not arrive whole or a client failed.
struct BulkFetchBench
{
    QString vantorctl;
    QString scratch; // a folder on the disk the copies go to
    int rounds = 3; // measurements of each kind; the best counts

    bool oneHugeFile(qint64 bytes) const;
    bool manyLargeFiles(int count, qint64 bytes) const;
    bool smallFilesMemory(int count, int fewer) const;
    bool smallFilesOverSlowLink(int count, qint64 bytes, const QString& delayMs) const;
};
