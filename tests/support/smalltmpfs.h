// SPDX-License-Identifier: MIT
#pragma once

// A tmpfs of a few kilobytes, mounted for the calling thread only: the
// thread moves into a private mount namespace first, so nothing outside
// this test process sees the mount. Needs root; check ok() and skip.

#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

class SmallTmpfs
{
public:
    explicit SmallTmpfs(unsigned kilobytes)
    {
        if (!m_dir.isValid()) {
            m_error = "no temporary folder";
            return;
        }
        if (unshare(CLONE_NEWNS) != 0) {
            m_error = QString("unshare: ") + std::strerror(errno);
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_error = QString("private mounts: ") + std::strerror(errno);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0) {
            m_error = QString("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }

    ~SmallTmpfs()
    {
        if (m_mounted)
            umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }

    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    // Nothing can be created in it any more, not even by root.
    bool makeReadOnly()
    {
        return m_mounted &&
            mount(nullptr, m_dir.path().toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool ok() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_error;
    bool m_mounted = false;
};
