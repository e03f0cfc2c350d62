// SPDX-License-Identifier: MIT
#include "qurlinfo.h"

#include <QDir>

namespace Pel {

// Stores the fields of a listing entry and compares two entries, either by one sort key or as a
// whole. The full constructor and the setters raise m_valid and nothing here lowers it, so a valid
// entry turns invalid only when an invalid one is assigned to it. The keyed comparisons ignore
// validity, while operator== looks at it first.
QUrlInfo::QUrlInfo(const QString& name, int permissions, const QString& owner, const QString& group, qint64 size,
    const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile, bool isSymLink, bool isWritable,
    bool isReadable, bool isExecutable)
    : m_name(name)
    , m_permissions(permissions)
    , m_owner(owner)
    , m_group(group)
    , m_size(size)
    , m_lastModified(lastModified)
    , m_lastRead(lastRead)
    , m_isDir(isDir)
    , m_isFile(isFile)
    , m_isSymLink(isSymLink)
    , m_isWritable(isWritable)
    , m_isReadable(isReadable)
    , m_isExecutable(isExecutable)
    , m_valid(true)
{ }

// Every setter makes the entry valid: an entry that was given anything is
// one the caller means to describe.
void QUrlInfo::setName(const QString& name)
{
    m_name = name;
    m_valid = true;
}
void QUrlInfo::setDir(bool b)
{
    // m_isFile is left alone: a default-constructed entry starts as a file, so after setDir(true)
    // it answers true to both isDir() and isFile() until setFile(false) is called.
    m_isDir = b;
    m_valid = true;
}
void QUrlInfo::setFile(bool b)
{
    m_isFile = b;
    m_valid = true;
}
void QUrlInfo::setSymLink(bool b)
{
    m_isSymLink = b;
    m_valid = true;
}
void QUrlInfo::setOwner(const QString& s)
{
    m_owner = s;
    m_valid = true;
}
void QUrlInfo::setGroup(const QString& s)
{
    m_group = s;
    m_valid = true;
}
void QUrlInfo::setSize(qint64 size)
{
    m_size = size;
    m_valid = true;
}
void QUrlInfo::setWritable(bool b)
{
    m_isWritable = b;
    m_valid = true;
}
void QUrlInfo::setReadable(bool b)
{
    m_isReadable = b;
    m_valid = true;
}
void QUrlInfo::setPermissions(int p)
{
    // The access flags are not derived from these bits: storing 0444 leaves m_isWritable as it
    // was.
    m_permissions = p;
    m_valid = true;
}
void QUrlInfo::setLastModified(const QDateTime& dt)
{
    m_lastModified = dt;
    m_valid = true;
}
void QUrlInfo::setLastRead(const QDateTime& dt)
{
    m_lastRead = dt;
    m_valid = true;
}

bool QUrlInfo::greaterThan(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy)
{
    switch (sortBy) {
    case QDir::Name:
        // Compares by character code, so case counts: "a" (97) is greater than "Z" (90).
        return i1.name() > i2.name();
    case QDir::Time:
        return i1.lastModified() > i2.lastModified();
    case QDir::Size:
        return i1.size() > i2.size();
    default:
        return false;
    }
}

bool QUrlInfo::lessThan(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy)
{
    // For sizes 10 and 20 under QDir::Size, neither greaterThan() nor equal() holds, so the first
    // is less.
    return !greaterThan(i1, i2, sortBy) && !equal(i1, i2, sortBy);
}

bool QUrlInfo::equal(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy)
{
    switch (sortBy) {
    case QDir::Name:
        return i1.name() == i2.name();
    case QDir::Time:
        return i1.lastModified() == i2.lastModified();
    case QDir::Size:
        return i1.size() == i2.size();
    default:
        return false;
    }
}

bool QUrlInfo::operator==(const QUrlInfo& o) const
{
    if (m_valid != o.m_valid)
        return false;
    // Two invalid entries are equal without a look at their fields.
    if (!m_valid)
        return true;
    // Both are valid here, and a difference in m_lastRead alone is enough to make them unequal.
    return m_name == o.m_name && m_permissions == o.m_permissions && m_owner == o.m_owner && m_group == o.m_group &&
        m_size == o.m_size && m_lastModified == o.m_lastModified && m_lastRead == o.m_lastRead &&
        m_isDir == o.m_isDir && m_isFile == o.m_isFile && m_isSymLink == o.m_isSymLink &&
        m_isWritable == o.m_isWritable && m_isReadable == o.m_isReadable && m_isExecutable == o.m_isExecutable;
}

} // namespace Pel
