// SPDX-License-Identifier: MIT
#include "pelftplistparser.h"

#include "pelftpname.h"

#include <QVarLengthArray>

namespace {

// Turns raw listing bytes into QUrlInfo entries. The feeding side gathers bytes into one pending
// line, across calls if need be, and hands each finished line on as text; that line is split into
// tokens and tried as a Unix line, then as a DOS line. Tokens are index pairs into the line, so
// fields are read as views and the name can be cut from the original text with its blanks. The
// caller feeds the bytes in order and ends with finish(), which delivers a last line that had no
// line end.
struct Token
{
    int start;
    int end; // one past the last character
};

// Listings run to hundreds of thousands of lines, each looked at twice (as
// a Unix line, then as a DOS line): the blanks are found without a call
// into Qt's character tables for the ASCII that nearly all of them are.
bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return u == ' ' || (u >= '\t' && u <= '\r');
    return c.isSpace();
}

using Tokens = QVarLengthArray<Token, 16>;

// Runs of blanks count as one separator. Words of a file name become tokens too, so the callers
// cut the name from the line itself.
Tokens tokenize(const QString& line)
{
    Tokens tokens;
    const QChar* c = line.constData();
    const int n = line.size();
    int i = 0;
    while (i < n) {
        while (i < n && isBlank(c[i]))
            ++i;
        if (i >= n)
            break;
        const int start = i;
        while (i < n && !isBlank(c[i]))
            ++i;
        tokens.append({start, i});
    }
    return tokens;
}

// Only ASCII digits pass, and at least one: the number conversions used afterwards would also take
// a sign, so "-5" or "+5" has to fail here.
bool allDigits(const QStringView& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int monthOf(const QStringView& s)
{
    static const char* const names[12] = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (s.compare(QLatin1String(names[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

// "hh:mm" with hours 0-23 and minutes 0-59.
bool parseClock(const QStringView& s, int* hour, int* minute)
{
    const auto colon = s.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon > 2 || s.size() - colon - 1 != 2)
        return false;
    const QStringView h = s.left(colon);
    const QStringView m = s.mid(colon + 1);
    if (!allDigits(h) || !allDigits(m))
        return false;
    *hour = h.toInt();
    *minute = m.toInt();
    // Both values are stored before this range check, so after a false return they may hold
    // something like 25 and must not be used.
    return *hour < 24 && *minute < 60;
}

bool parseSize(const QStringView& s, qint64* size)
{
    if (!allDigits(s))
        return false;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (!ok)
        return false;
    *size = v;
    return true;
}

// The name starts after the one blank that follows the date; further
// blanks belong to the name.
QString nameAfter(const QString& line, int tokenEnd)
{
    int start = tokenEnd;
    if (start < line.size() && line[start].isSpace())
        ++start;
    return line.mid(start);
}

int modeBit(QChar c, int bit)
{
    // For the read and write letters only; an execute position can hold S or T, which are not a
    // dash and yet grant no execute right.
    return (c != QLatin1Char('-')) ? bit : 0;
}

} // namespace

PelFtpListParser::PelFtpListParser(const QDateTime& nowUtc)
    : m_now(nowUtc)
{ }

void PelFtpListParser::feed(const QByteArray& data, QList<QUrlInfo>* out)
{
    int pos = 0;
    while (pos < data.size()) {
        const int nl = data.indexOf('\n', pos);
        const int end = nl < 0 ? data.size() : nl;
        if (!m_skipping) {
            // Checked before appending, so the pending line never holds more than the limit: 4000
            // bytes held and 200 more would make 4200, over 4096.
            if (m_line.size() + (end - pos) > MaxLineLength) {
                // An overlong line is dropped whole, up to its line end.
                m_skipping = true;
                m_line.clear();
            } else {
                m_line.append(data.constData() + pos, end - pos);
            }
        }
        if (nl < 0)
            break;
        pos = nl + 1;
        // The line end also ends the skipping, so only the overlong line is lost.
        if (m_skipping)
            m_skipping = false;
        else
            takeLine(out);
    }
}

void PelFtpListParser::finish(QList<QUrlInfo>* out)
{
    if (!m_skipping && !m_line.isEmpty())
        takeLine(out);
    m_line.clear();
    m_skipping = false;
}

void PelFtpListParser::takeLine(QList<QUrlInfo>* out)
{
    QByteArray bytes;
    bytes.swap(m_line);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QUrlInfo info;
    // Names stay the bytes the server sent, whatever their encoding.
    if (parseLine(PelFtpName::fromWire(bytes), &info, m_now))
        out->append(info);
}

namespace {

// The date is the anchor: the size stands right before it and the name behind it. On false, info
// is left untouched.
bool unixLine(const QString& line, const Tokens& tok, QUrlInfo* info, const QDateTime& nowUtc)
{
    if (tok.size() < 5)
        return false;
    const QStringView mode = QStringView(line).mid(tok[0].start, tok[0].end - tok[0].start);
    // Ten characters, sometimes followed by an ACL or context marker.
    if (mode.size() < 10 || mode.size() > 11)
        return false;
    const QChar kind = mode[0];
    if (!QStringLiteral("-dlcbps").contains(kind))
        return false;
    for (int i = 1; i < 10; ++i) {
        if (!QStringLiteral("-rwxsStTl").contains(mode[i]))
            return false;
    }

    auto ref = [&](int i) { return QStringView(line).mid(tok[i].start, tok[i].end - tok[i].start); };

    // Owner and group may be missing, so the date is found by its shape:
    // a size, a month name, a day, then a time or a year.
    for (int i = 2; i + 2 < tok.size(); ++i) {
        const int month = monthOf(ref(i));
        if (!month)
            continue;
        qint64 size = 0;
        if (!parseSize(ref(i - 1), &size))
            continue;
        const QStringView dayText = ref(i + 1);
        // An owner called "may" gets this far in "-rw-r--r-- 1 may users 120 Jan 5 2020 a.txt", as
        // the link count 1 reads as a size; "users" is no day, so the search goes on to "Jan".
        if (!allDigits(dayText) || dayText.size() > 2)
            continue;
        const int day = dayText.toInt();
        const QStringView last = ref(i + 2);
        int hour = 0, minute = 0, year = 0;
        if (parseClock(last, &hour, &minute)) {
            // No year: the most recent such date that is not in the future
            // (a day of slack for clocks that differ).
            year = nowUtc.date().year();
            const QDate guess(year, month, day);
            // Read on 10 March 2024, "Dec 24 18:30" would first mean December 2024, which is later
            // than 11 March, so it becomes 2023.
            if (guess.isValid() && QDateTime(guess, QTime(hour, minute), Qt::UTC) > nowUtc.addDays(1))
                --year;
        } else if (allDigits(last) && last.size() == 4) {
            // With a year there is no time of day, and the entry gets 00:00.
            year = last.toInt();
        } else {
            continue;
        }
        const QDate date(year, month, day);
        // The fields had the right shape but name no real day, such as Feb 30; the search stops,
        // as later words may belong to the name.
        if (!date.isValid())
            return false;
        QString name = nameAfter(line, tok[i + 2].end);
        if (kind == QLatin1Char('l')) {
            // Only links are cut at the arrow; a plain file with " -> " in its name keeps it.
            const int arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        if (name.isEmpty())
            return false;

        // Lower-case s and t stand for a special bit together with execute, upper-case S and T for
        // the special bit alone, so only the lower-case ones set an execute flag.
        const int perms = modeBit(mode[1], QUrlInfo::ReadOwner) | modeBit(mode[2], QUrlInfo::WriteOwner) |
            ((mode[3] == QLatin1Char('x') || mode[3] == QLatin1Char('s')) ? QUrlInfo::ExeOwner : 0) |
            modeBit(mode[4], QUrlInfo::ReadGroup) | modeBit(mode[5], QUrlInfo::WriteGroup) |
            ((mode[6] == QLatin1Char('x') || mode[6] == QLatin1Char('s')) ? QUrlInfo::ExeGroup : 0) |
            modeBit(mode[7], QUrlInfo::ReadOther) | modeBit(mode[8], QUrlInfo::WriteOther) |
            ((mode[9] == QLatin1Char('x') || mode[9] == QLatin1Char('t')) ? QUrlInfo::ExeOther : 0);

        QUrlInfo entry;
        entry.setName(name);
        entry.setSize(size);
        entry.setLastModified(QDateTime(date, QTime(hour, minute), Qt::UTC));
        // Devices, pipes and sockets (b, c, p, s) end up as neither directory, file nor link.
        entry.setDir(kind == QLatin1Char('d'));
        entry.setFile(kind == QLatin1Char('-'));
        entry.setSymLink(kind == QLatin1Char('l'));
        entry.setPermissions(perms);
        // Owner and group are whatever stands between the link count and the size.
        if (i - 1 >= 3)
            entry.setOwner(ref(2).toString());
        // With the month at token 5 the size is token 4, leaving 2 for the owner and 3 for the
        // group; with the month at 4 there is only an owner.
        if (i - 1 >= 4)
            entry.setGroup(ref(3).toString());
        // Which class the login belongs to is not known from the line, so one read bit in any
        // class is enough.
        entry.setReadable(perms & (QUrlInfo::ReadOwner | QUrlInfo::ReadGroup | QUrlInfo::ReadOther));
        entry.setWritable(perms & (QUrlInfo::WriteOwner | QUrlInfo::WriteGroup | QUrlInfo::WriteOther));
        *info = entry;
        return true;
    }
    return false;
}

bool dosLine(const QString& line, const Tokens& tok, QUrlInfo* info)
{
    if (tok.size() < 4)
        return false;
    auto ref = [&](int i) { return QStringView(line).mid(tok[i].start, tok[i].end - tok[i].start); };

    // MM-DD-YY or MM-DD-YYYY
    const QStringView dateText = ref(0);
    if ((dateText.size() != 8 && dateText.size() != 10) || dateText[2] != QLatin1Char('-') ||
        dateText[5] != QLatin1Char('-'))
        return false;
    const QStringView dateParts[3] = {dateText.left(2), dateText.mid(3, 2), dateText.mid(6)};
    for (const QStringView& p : dateParts) {
        if (!allDigits(p))
            return false;
    }
    int year = dateParts[2].toInt();
    // Two-digit years split at 70: 69 gives 2069 and 70 gives 1970.
    if (dateParts[2].size() == 2)
        year += year < 70 ? 2000 : 1900;
    const QDate date(year, dateParts[0].toInt(), dateParts[1].toInt());
    if (!date.isValid())
        return false;

    // hh:mm, with AM or PM on twelve-hour servers
    QStringView clock = ref(1);
    int pmShift = -1;
    if (clock.endsWith(QLatin1String("AM"), Qt::CaseInsensitive))
        pmShift = 0;
    else if (clock.endsWith(QLatin1String("PM"), Qt::CaseInsensitive))
        pmShift = 12;
    if (pmShift >= 0)
        clock.chop(2);
    int hour = 0, minute = 0;
    if (!parseClock(clock, &hour, &minute))
        return false;
    if (pmShift >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 % 12 is 0, so 12:30AM becomes 00:30 and 12:30PM stays 12:30, while 03:15PM gives 3 +
        // 12 = 15.
        hour = hour % 12 + pmShift;
    }

    const QStringView sizeOrDir = ref(2);
    const bool isDir = sizeOrDir.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
    qint64 size = 0;
    if (!isDir && !parseSize(sizeOrDir, &size))
        return false;
    // Taken from the fourth token to the end of the line, so blanks inside the name stay, while
    // those in front count as padding.
    const QString name = line.mid(tok[3].start);
    if (name.isEmpty())
        return false;

    QUrlInfo entry;
    entry.setName(name);
    entry.setSize(size);
    entry.setLastModified(QDateTime(date, QTime(hour, minute), Qt::UTC));
    entry.setDir(isDir);
    entry.setFile(!isDir);
    entry.setSymLink(false);
    entry.setPermissions(QUrlInfo::ReadOwner | QUrlInfo::WriteOwner | QUrlInfo::ReadGroup | QUrlInfo::ReadOther);
    entry.setReadable(true);
    entry.setWritable(true);
    *info = entry;
    return true;
}

} // namespace

bool PelFtpListParser::parseLine(const QString& line, QUrlInfo* info, const QDateTime& nowUtc)
{
    const Tokens tok = tokenize(line);
    // The order costs no matches: a DOS line starts with a digit, which is no Unix file type, so
    // the first test turns it away early.
    return unixLine(line, tok, info, nowUtc) || dosLine(line, tok, info);
}

bool PelFtpListParser::parseUnixLine(const QString& line, QUrlInfo* info, const QDateTime& nowUtc)
{
    return unixLine(line, tokenize(line), info, nowUtc);
}

bool PelFtpListParser::parseDosLine(const QString& line, QUrlInfo* info)
{
    return dosLine(line, tokenize(line), info);
}
