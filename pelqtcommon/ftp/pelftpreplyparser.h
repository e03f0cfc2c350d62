// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One complete reply of an FTP server: its three-digit code and its text
// lines (the code and its separator stripped from the first and last).
struct PELQTCOMMON_EXPORT PelFtpReply
{
    int code = 0;
    QStringList lines;

    bool isPreliminary() const { return code >= 100 && code < 200; }
    bool isPositive() const { return code >= 200 && code < 400; }
    bool isComplete() const { return code >= 200 && code < 300; }
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// Assembles replies from the bytes of a control connection, which may split
// or join them anywhere. Replies that span several lines ("123-" ... "123 ")
// are kept together. A server that sends lines or replies beyond the limits,
// or anything that is not a reply, puts the parser into a failed state, so
// that a hostile or broken peer cannot make it grow without bound.
class PELQTCOMMON_EXPORT PelFtpReplyParser
{
public:
    static constexpr int MaxLineLength = 8192;
    static constexpr int MaxReplyLines = 1000;
    static constexpr int MaxReplyBytes = 64 * 1024;

    // Takes the bytes; returns false once the parser has failed.
    bool feed(const char* data, qint64 length);
    bool feed(const QByteArray& data) { return feed(data.constData(), data.size()); }

    bool hasReply() const { return !m_replies.isEmpty(); }
    PelFtpReply takeReply() { return m_replies.takeFirst(); }

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // Bytes held for a reply not yet complete.
    qint64 bufferedBytes() const;

    void reset();

private:
    bool takeLine(const QByteArray& line);
    void fail(const QString& why);

    QByteArray m_partial;
    PelFtpReply m_current;
    bool m_inMultiLine = false;
    qint64 m_currentBytes = 0;
    QList<PelFtpReply> m_replies;
    QString m_error;
};
