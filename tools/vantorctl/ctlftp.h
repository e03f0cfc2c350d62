// SPDX-License-Identifier: MIT
#pragma once

#include "ctlcommand.h"
#include "nevftpfilefinder.h"
#include "qftp.h"
#include "qurlinfo.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What the recorders' file services hold, for the files and fetch commands.
namespace CtlFtp {

// The recordings of one recorder in a time range.
struct Listing
{
    QString address;
    QList<QUrlInfo> files;
    QVector<NevFtpStamp> stamps; // one per file, as the finder read its name
    QString error; // empty when the recorder was listed
    // The exit status the error calls for; 0 = as exitCodeFor(error) says.
    int status = 0;
};

// How long a listing may go without naming a recording before it is given up.
constexpr int kCollectSeconds = 30;

// What one recorder's listing may take before it is given up (status 3):
// entries named (every file and folder, recording or not), and memory for
// the recordings kept, about 300 bytes each. 0 = no bound.
struct Bounds
{
    qint64 entries = 200000;
    qint64 listingBytes = 128 * 1000 * 1000;
};
// The options that raise them, for usage texts.
constexpr const char* kBoundsUsage = "[--max-entries N] [--max-listing-mb N]";

// Reads --max-entries and --max-listing-mb (empty texts leave the
// defaults); false with *why for a value that is not a whole number >= 0.
bool parseBounds(const QString& entries, const QString& megabytes, Bounds* bounds, QString* why);

// Lists the "Data" directory of every address at once and keeps the
// recordings stamped inside [from, to]. Runs the event loop until every
// recorder has ended its listing, named no recording for kCollectSeconds,
// or run past deadlineSecs (0 = no deadline). Each answer must come within
// the context's time-out. Returns false when Ctrl-C stopped it.
bool findRecordings(CtlContext& ctx, const QStringList& addresses, quint16 port, const QDateTime& from,
    const QDateTime& to, int deadlineSecs, const Bounds& bounds, QList<Listing>* out);

// The sizes of the files in the "Data" folder of a recorder, by name, for
// files named on the command line. False, with the reason, when the folder
// could not be listed.
bool folderSizes(CtlContext& ctx, const QString& address, quint16 port, QMap<QString, qint64>* sizes, QString* error);

// What a client is still busy with, as in "listing of 10.77.1.1 still
// running after 30 s"; without secs (< 0) the "after" is left out.
QString stillBusy(const QFtp& ftp, const QString& address, int secs = -1);

// A --deadline value: whole seconds, 0 = none; an empty text leaves *secs.
bool parseDeadline(const QString& text, int* secs);

// A failure text of several lines on one.
QString oneLine(const QString& text);

// "1.5 MB", "812 kB", "17 B"
QString bytesText(qint64 bytes);

// Busy servers (too many sessions) are tried again this often, soon and
// then seconds apart (PelFtpDownloadRequest::setBusyRetries).
constexpr int kBusyRetries = 4;
constexpr int kBusyRetryMs = 1000;

// The exit status that fits a download's or a listing's failure text.
int exitCodeFor(const QString& failure);

} // namespace CtlFtp
