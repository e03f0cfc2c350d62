// SPDX-License-Identifier: MIT
#pragma once

#include "nevftpfilefinder.h"

#include <QHostAddress>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PelFtpDownloadQueue;
class PelFtpDownloadRequest;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class UtcTimeEdit;

// The recordings a recorder keeps: found by time range over its file
// service, chosen in a list and fetched through a download queue into a
// local folder, with progress, pause, resume and cancel.
class RemoteFilesTab : public QWidget
{
    Q_OBJECT

public:
    // Columns of the recordings list; the raw values sit in Qt::UserRole.
    enum RecordingColumn
    {
        NameColumn,
        StartColumn,
        LengthColumn,
        SizeColumn
    };
    // Columns of the download list.
    enum DownloadColumn
    {
        FileColumn,
        ProgressColumn,
        StateColumn
    };

    explicit RemoteFilesTab(QWidget* parent = nullptr);
    ~RemoteFilesTab() override;

    // The port of the recorders' file service (21 unless told otherwise).
    void setFtpPort(quint16 port) { m_port = port; }
    // How long a listing may stay silent before the search gives up.
    void setSearchTimeout(int msecs) { m_finder.setCollectTimeout(msecs); }

    // Downloads neither finished, failed nor cancelled.
    int activeDownloads() const;
    bool isPaused() const { return m_paused; }
    // Ends every download not finished, as closing the window does: what
    // each fetched stays as NAME.partial, and the next download of that
    // file into the same folder continues from there.
    void stopKeepingPartial();

public slots:
    // A null address means no recorder is selected.
    void setRecorder(const QHostAddress& address, const QString& serial);

private:
    enum class State
    {
        Waiting,
        Running,
        Done,
        Failed,
        Cancelled
    };
    struct Download
    {
        std::unique_ptr<PelFtpDownloadRequest> request;
        QTreeWidgetItem* item = nullptr;
        QProgressBar* bar = nullptr;
        State state = State::Waiting;
        qint64 size = 0;
        qint64 done = 0;
        QString error;
    };
    // A listed recording, a row of the recordings list each, in its order.
    struct Found
    {
        QUrlInfo entry;
        NevFtpStamp stamp;
    };

    void buildUi();
    void newQueue();
    void updateButtons();
    void showStatus(const QString& text, bool error = false);

    void find();
    void showFound(QList<QUrlInfo>& files);
    void listFailed(const QString& address, const QString& text);
    void searchTimedOut();
    void endSearch();
    // The user gives up waiting for the recorder's listing.
    void stopFind();

    void chooseFolder();
    void download();
    void pause();
    void resume();
    void cancel();
    void stopAll(bool keepPartial);
    // Takes downloads that ended off the list.
    void clearFinished();
    void handleProgress(int32_t id, int64_t done, int64_t total);
    void handleFailed(int32_t id, const QString& text);
    void handleComplete(int32_t id, bool error);
    // Starts what the queue's free places allow; the queue does not by itself.
    void fillQueue();
    void showDownload(const Download& d);
    void updateTotal();
    void reportBatch();
    // Fills in a recording's exact length from its downloaded header.
    void readLength(const Download& d);

    QLabel* m_recorderLabel = nullptr;
    UtcTimeEdit* m_from = nullptr;
    UtcTimeEdit* m_to = nullptr;
    QPushButton* m_findButton = nullptr;
    QPushButton* m_stopFindButton = nullptr;
    QTreeWidget* m_recordings = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QTreeWidget* m_downloads = nullptr;
    QProgressBar* m_total = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_resumeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QLabel* m_status = nullptr;

    QHostAddress m_address;
    QString m_serial;
    quint16 m_port = 21;
    NevFtpFileFinder m_finder;
    bool m_searching = false;
    std::vector<Found> m_found;
    QString m_listError;

    // Declared before the queue: the queue's handlers use the requests
    // while they are destroyed.
    std::map<int32_t, Download> m_items;
    std::unique_ptr<PelFtpDownloadQueue> m_queue;
    bool m_paused = false;
    int32_t m_batchFirst = 0; // the first request of the downloads counted in total
};
