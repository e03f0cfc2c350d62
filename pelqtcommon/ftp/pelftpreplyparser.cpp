// SPDX-License-Identifier: MIT
#include "pelftpreplyparser.h"

#include <cstring>

namespace {
// Cuts the byte stream of a control connection into lines and the lines into replies. The bytes of
// an unfinished line wait between calls, as does a multi-line reply until its closing line;
// finished replies queue up for the caller to take in order. A breached limit or a line that is no
// reply leads to a failed state, in which further bytes are refused until reset().
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "ddd" followed by ' ', '-' or nothing.
bool hasCode(const QByteArray& line)
{
    return line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
        (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

QString lineText(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}
} // namespace

bool PelFtpReplyParser::feed(const char* data, qint64 length)
{
    if (failed())
        return false;
    qint64 pos = 0;
    while (pos < length) {
        const char* start = data + pos;
        const char* nl = static_cast<const char*>(memchr(start, '\n', size_t(length - pos)));
        const qint64 take = nl ? (nl - start) : (length - pos);
        // Tested before appending, so the partial line stays within the limit even when no newline
        // ever comes.
        if (m_partial.size() + take > MaxLineLength) {
            fail(QStringLiteral("Reply line longer than %1 bytes").arg(MaxLineLength));
            return false;
        }
        m_partial.append(start, int(take));
        pos += take;
        if (!nl)
            break;
        ++pos; // the newline
        QByteArray line;
        line.swap(m_partial);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!takeLine(line))
            return false;
    }
    return true;
}

bool PelFtpReplyParser::takeLine(const QByteArray& line)
{
    m_currentBytes += line.size();
    if (!m_inMultiLine) {
        // An empty line fails here too, since outside a multi-line reply a line must start with a
        // code.
        if (!hasCode(line)) {
            fail(QStringLiteral("Server sent something that is not a reply"));
            return false;
        }
        m_current = PelFtpReply();
        m_current.code = line.left(3).toInt();
        m_current.lines.append(lineText(line.mid(4)));
        if (line.size() > 3 && line[3] == '-') {
            m_inMultiLine = true;
            return true;
        }
    } else {
        // A reply of one line needs no such test, as the line limit of 8192 bytes is below 64 *
        // 1024.
        if (m_currentBytes > MaxReplyBytes) {
            fail(QStringLiteral("Reply longer than %1 bytes").arg(MaxReplyBytes));
            return false;
        }
        if (m_current.lines.size() >= MaxReplyLines) {
            fail(QStringLiteral("Reply longer than %1 lines").arg(MaxReplyLines));
            return false;
        }
        // Lines inside a multi-line reply may carry the code with '-' or be
        // free text; only the code followed by a blank (or alone) ends it.
        const bool sameCode = hasCode(line) && line.left(3).toInt() == m_current.code;
        if (sameCode && line.size() > 3 && line[3] == '-') {
            m_current.lines.append(lineText(line.mid(4)));
            return true;
        }
        // Text such as "  226 files" or a line with another code is kept whole, as its first
        // characters are content.
        if (!sameCode) {
            m_current.lines.append(lineText(line));
            return true;
        }
        m_current.lines.append(lineText(line.mid(4)));
        m_inMultiLine = false;
    }
    m_replies.append(m_current);
    m_current = PelFtpReply();
    m_currentBytes = 0;
    return true;
}

// Replies finished before the failure stay in the queue; only the half-built one is thrown away.
void PelFtpReplyParser::fail(const QString& why)
{
    m_error = why;
    m_partial.clear();
    m_current = PelFtpReply();
    m_inMultiLine = false;
    m_currentBytes = 0;
}

qint64 PelFtpReplyParser::bufferedBytes() const
{
    return m_partial.size() + m_currentBytes;
}

void PelFtpReplyParser::reset()
{
    m_partial.clear();
    m_current = PelFtpReply();
    m_inMultiLine = false;
    m_currentBytes = 0;
    m_replies.clear();
    m_error.clear();
}
