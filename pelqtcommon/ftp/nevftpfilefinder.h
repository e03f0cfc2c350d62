// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "qurlinfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class PelFtp;

// What a recording's name says, read once when the finder takes the entry.
struct NevFtpStamp
{
    QString serial;
    QDateTime start; // UTC
};

// Finds the recordings several devices made between two instants: lists the
// "Data" directory of every device at once and collects the WAV and text
// files whose names carry a time stamp inside the range.
class PELQTCOMMON_EXPORT NevFtpFileFinder : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultCollectTimeout = 30000;

    NevFtpFileFinder();
    ~NevFtpFileFinder() override;

    void initialize();
    void findFilesInTimeRange(QStringList& addresses, QDateTime start, QDateTime end);

    // The port of the devices' file service (21 unless told otherwise).
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // Inactivity limit of a search.
    void setCollectTimeout(int msecs) { m_collectTimeout = msecs; }
    int collectTimeout() const { return m_collectTimeout; }

    const QList<QUrlInfo>& results() const { return m_results; }
    // One per entry of results(), in the same order.
    const QVector<NevFtpStamp>& stamps() const { return m_stamps; }
    // One per device of the searches since the last initialize(), in order.
    const QList<PelFtp*>& clients() const { return m_clients; }

    // The time stamp of a recording's name (prefix and serial, "_", date,
    // "_", time, extension), in UTC; invalid when the name has no such stamp.
    static QDateTime timeStampOf(const QString& name, QString* serial = nullptr);

signals:
    void filesFound(QList<QUrlInfo>& files);
    void timeout();
    // One device's sequence ended in an error (unreachable, login refused,
    // no "Data"); the search goes on with the others.
    void listFailed(QString address, QString errorText);

public slots:
    void handleListInfo(const QUrlInfo& info);
    void handleFileListDone(bool error);
    void handleCollectTimeout();

private:
    QList<QUrlInfo> m_results;
    QVector<NevFtpStamp> m_stamps;
    int m_finished = 0;
    QTimer m_collectTimer;
    QDateTime m_start;
    QDateTime m_end;
    QList<PelFtp*> m_clients;
    quint16 m_port;
    int m_collectTimeout = DefaultCollectTimeout;
};
