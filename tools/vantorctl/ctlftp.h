#pragma once

#include "ctlcommand.h"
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
    QString error; // empty when the recorder was listed
};

// Lists the "Data" directory of every address at once and keeps the
// recordings stamped inside [from, to]. Runs the event loop until every
// recorder has answered or stayed silent for the context's time-out.
// Returns false when Ctrl-C stopped it.
bool findRecordings(CtlContext& ctx, const QStringList& addresses, quint16 port,
                    const QDateTime& from, const QDateTime& to, QList<Listing>* out);

// A failure text of several lines on one.
QString oneLine(const QString& text);

// "1.5 MB", "812 kB", "17 B"
QString bytesText(qint64 bytes);

// The exit status that fits a download's or a listing's failure text.
int exitCodeFor(const QString& failure);

} // namespace CtlFtp
