#pragma once

#include "pelqtcommonexport.h"

#include <QFile>
#include <QObject>

#include <cstdint>

class PelFtpDownloadRequest;

// Writes one request's bytes to its local file while the download is in
// progress. Owns the file, not the request.
//
// The bytes go to a working file created beside the final name, which
// replaces the final name only once the download is whole: a failed or
// cancelled download leaves a file the user already had untouched. Its
// working file is removed, or kept as "<name>.partial" when the request
// asks for that. A device or a pipe at the final name is written directly.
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
    QString workingPath() const { return m_file.fileName(); }

signals:
    // The local file could not be opened or written; the request fails.
    void fileError();

public slots:
    void readFtpData();
    void handleDownloadComplete(int32_t id, bool error);

private:
    bool openFile();
    bool createWorkingFile();
    void storeRetrieved();
    void putAside();
    void reportFileError(const QString& text);

    PelFtpDownloadRequest* m_request;
    QFile m_file;
    bool m_direct = false;  // writing to the final name itself
    bool m_created = false; // the working file is ours to remove
    bool m_stored = false;
    bool m_paused = false;
    bool m_cancelled = false;
};
