#pragma once

#include <QFile>
#include <QObject>

#include <cstdint>

class PelFtpDownloadRequest;

// Writes one request's bytes to its local file while the download is in
// progress. Owns the file, not the request.
class PelFtpDownloadHandler : public QObject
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

signals:
    // The local file could not be opened or written; the request fails.
    void fileError();

public slots:
    void readFtpData();
    void handleDownloadComplete(int32_t id, bool error);

private:
    bool openFile();
    void reportFileError(const QString& text);

    PelFtpDownloadRequest* m_request;
    QFile m_file;
    bool m_paused = false;
    bool m_cancelled = false;
};
