// SPDX-License-Identifier: MIT
#pragma once

// A folder for the files the targets that go through files write, kept
// for the whole run: emptied after each input rather than made anew, and
// listed without Qt's name filters (each list compiles a regular
// expression). Either cost more than the code under test.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

class FuzzScratch
{
public:
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }

    // Writes the bytes as the whole of the named file.
    bool put(const QString& name, const uint8_t* data, size_t size) const
    {
        const int fd =
            ::open(QFile::encodeName(filePath(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool whole = size == 0 || ::write(fd, data, size) == ssize_t(size);
        return ::close(fd) == 0 && whole;
    }

    // What the folder holds, in no order.
    QStringList names() const
    {
        QStringList out;
        DIR* dir = ::opendir(QFile::encodeName(path()).constData());
        if (!dir)
            return out;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out << QFile::decodeName(e->d_name);
        }
        ::closedir(dir);
        return out;
    }

    // Removes every file in it; an input leaves nothing for the next.
    void clear() const
    {
        for (const QString& name : names())
            ::unlink(QFile::encodeName(filePath(name)).constData());
    }

private:
    QTemporaryDir m_dir;
};
