// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
// Ours, in our namespace: Qt has an FTP module with classes of the same
// names, and a program may link both.
namespace Pel {

// One entry of a remote directory listing: name, size, dates, kind and
// access rights. A default-constructed entry is invalid.
class PELQTCOMMON_EXPORT QUrlInfo
{
public:
    // Octal mode bits, one digit each for owner, group and other, to be joined with |: ReadOwner |
    // WriteOwner | ReadGroup | ReadOther gives 0644, which is 420 as the int permissions()
    // returns.
    enum PermissionSpec
    {
        ReadOwner = 00400,
        WriteOwner = 00200,
        ExeOwner = 00100,
        ReadGroup = 00040,
        WriteGroup = 00020,
        ExeGroup = 00010,
        ReadOther = 00004,
        WriteOther = 00002,
        ExeOther = 00001
    };

    // Takes the member initialisers below, so the entry is invalid yet already reads as a
    // readable, writable file.
    QUrlInfo() = default;
    QUrlInfo(const QString& name, int permissions, const QString& owner, const QString& group, qint64 size,
        const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile, bool isSymLink,
        bool isWritable, bool isReadable, bool isExecutable);
    // Virtual so that a derived entry can be deleted through a QUrlInfo pointer.
    virtual ~QUrlInfo() = default;
    // Copies carry m_valid along. Declaring them suppresses the implicit moves, so moving an entry
    // copies it.
    QUrlInfo(const QUrlInfo&) = default;
    QUrlInfo& operator=(const QUrlInfo&) = default;

    // m_valid is private: an override in a derived class has to call the base setter for the entry
    // to become valid.
    virtual void setName(const QString& name);
    virtual void setDir(bool b);
    virtual void setFile(bool b);
    virtual void setSymLink(bool b);
    virtual void setOwner(const QString& s);
    virtual void setGroup(const QString& s);
    virtual void setSize(qint64 size);
    virtual void setWritable(bool b);
    virtual void setReadable(bool b);
    virtual void setPermissions(int p);
    virtual void setLastModified(const QDateTime& dt);
    void setLastRead(const QDateTime& dt);

    // Tells that something was set, not that the fields agree with each other.
    bool isValid() const { return m_valid; }

    QString name() const { return m_name; }
    int permissions() const { return m_permissions; }
    QString owner() const { return m_owner; }
    QString group() const { return m_group; }
    qint64 size() const { return m_size; }
    QDateTime lastModified() const { return m_lastModified; }
    QDateTime lastRead() const { return m_lastRead; }
    bool isDir() const { return m_isDir; }
    bool isFile() const { return m_isFile; }
    bool isSymLink() const { return m_isSymLink; }
    bool isWritable() const { return m_isWritable; }
    bool isReadable() const { return m_isReadable; }
    // No setter changes this flag; it comes from the full constructor or from a copied entry.
    bool isExecutable() const { return m_isExecutable; }

    // sortBy takes QDir::SortFlag values: Name, Time or Size.
    static bool greaterThan(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy);
    static bool lessThan(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy);
    static bool equal(const QUrlInfo& i1, const QUrlInfo& i2, int sortBy);

    bool operator==(const QUrlInfo& other) const;
    bool operator!=(const QUrlInfo& other) const { return !(*this == other); }

private:
    QString m_name;
    int m_permissions = 0;
    QString m_owner;
    QString m_group;
    qint64 m_size = 0;
    QDateTime m_lastModified;
    QDateTime m_lastRead;
    bool m_isDir = false;
    bool m_isFile = true;
    bool m_isSymLink = false;
    bool m_isWritable = true;
    bool m_isReadable = true;
    bool m_isExecutable = false;
    bool m_valid = false;
};

} // namespace Pel

using Pel::QUrlInfo;

// Lets an entry travel in a QVariant. The macro has to stand at global scope with the qualified
// name, and needs the public default constructor, copy constructor and destructor.
Q_DECLARE_METATYPE(Pel::QUrlInfo)
