// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "qurlinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// Turns the lines of a directory listing into entries. Both listing styles
// that servers send are understood: the Unix "ls -l" form and the MS-DOS form.
// Lines of neither form ("total 8", banners, garbage) are skipped, as are
// lines longer than MaxLineLength.
class PELQTCOMMON_EXPORT PelFtpListParser
{
public:
    static constexpr int MaxLineLength = 4096;

    // The time used to give a year to Unix entries that show only a time.
    explicit PelFtpListParser(const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

    // Appends to out the entries completed by these bytes.
    void feed(const QByteArray& data, QList<QUrlInfo>* out);
    // The end of the listing: a last line without a line end.
    void finish(QList<QUrlInfo>* out);

    static bool parseLine(
        const QString& line, QUrlInfo* info, const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
    static bool parseUnixLine(const QString& line, QUrlInfo* info, const QDateTime& nowUtc);
    static bool parseDosLine(const QString& line, QUrlInfo* info);

private:
    void takeLine(QList<QUrlInfo>* out);

    QDateTime m_now;
    QByteArray m_line;
    bool m_skipping = false;
};
