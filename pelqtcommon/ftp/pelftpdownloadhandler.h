// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

class PelFtpDownloadRequest;

// Writes one request's bytes to its local file while the download is in
// progress. Owns the file, not the request.
//
// The bytes go to a working file beside the final name, which takes the
// final name only once the download is whole: a failed or cancelled
// download leaves a file the user already had untouched. Nothing is
// written through a link, into a pipe or a device: working files are
// created new, and only a regular file of the user's is replaced.
//
// A request that keeps partial downloads works in "<name>.partial": one
// left by an earlier attempt is continued from its end (the server is
// asked to restart there), a whole download removes it, and it is never
// replaced by a shorter one. Otherwise the working file is a hidden name
// of its own, removed when the download fails.
class PELQTCOMMON_EXPORT PelFtpDownloadHandler : public QObject
{
    Q_OBJECT
public:
    explicit PelFtpDownloadHandler(PelFtpDownloadRequest* request);
    ~PelFtpDownloadHandler() override;

    PelFtpDownloadRequest* request() const { return m_request; }
    int32_t requestId() const;

    void pause();
    void resume();
    void cancel();

    bool isPaused() const { return m_paused; }
    bool isCancelled() const { return m_cancelled; }

    // Where the bytes are written while the download runs.
    QString workingPath() const { return m_workName; }
    // Bytes the download continued from (an earlier .partial); 0 = none.
    qint64 continuedFrom() const { return m_continuedFrom; }

signals:
    // The local file could not be opened or written; the request fails.
    void fileError();

public slots:
    void readFtpData();
    void handleDownloadComplete(int32_t id, bool error);

private:
    bool openFile();
    bool continuePartial();
    bool createWorkingFile(bool partialName);
    void closeFile();
    void restartAnswered(qint64 offset);
    void storeRetrieved();
    QString replaceProblem() const;
    void putAside();
    void reportFileError(const QString& text);

    PelFtpDownloadRequest* m_request;
    int m_fd = -1;
    QString m_workName; // as shown
    QByteArray m_workPath; // as the file system has it
    QByteArray m_finalPath;
    QByteArray m_partialPath;
    bool m_workIsPartial = false;
    qint64 m_written = 0; // bytes in the working file
    qint64 m_continuedFrom = 0;
    bool m_created = false; // the working file is ours to remove or keep
    bool m_stored = false;
    bool m_paused = false;
    bool m_cancelled = false;
};
