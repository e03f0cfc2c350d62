// SPDX-License-Identifier: MIT
#pragma once

// A name planted where a program is about to make a file, by someone who
// can write to the folder: "link to victim" (a file elsewhere), "link to
// fifo", "link to nowhere" or "fifo". untouched() says whether what the name
// leads to is as it was: the victim's bytes, the FIFO, no file made where a
// link pointed, the link itself.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

struct PlantedName
{
    QTemporaryDir elsewhere;
    QString path;
    QString target;
    const QByteArray precious = "VICTIM DATA: precious";

    QString victim() const { return elsewhere.filePath(QStringLiteral("victim")); }
    QString fifo() const { return elsewhere.filePath(QStringLiteral("fifo")); }

    bool plant(const QString& kind, const QString& at)
    {
        path = at;
        QFile f(victim());
        if (!f.open(QIODevice::WriteOnly) || f.write(precious) != precious.size())
            return false;
        f.close();
        if (::mkfifo(QFile::encodeName(fifo()).constData(), 0600) != 0)
            return false;
        bool ok = false;
        if (kind == QLatin1String("fifo"))
            ok = ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0;
        else if (kind == QLatin1String("link to victim"))
            ok = QFile::link(victim(), at);
        else if (kind == QLatin1String("link to fifo"))
            ok = QFile::link(fifo(), at);
        else if (kind == QLatin1String("link to nowhere"))
            ok = QFile::link(elsewhere.filePath(QStringLiteral("nowhere")), at);
        target = QFileInfo(at).symLinkTarget();
        return ok;
    }

    bool untouched() const
    {
        QFile v(victim());
        if (!v.open(QIODevice::ReadOnly) || v.readAll() != precious)
            return false;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        if (target.isEmpty() ? !S_ISFIFO(st.st_mode) : QFileInfo(path).symLinkTarget() != target)
            return false;
        return QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot) ==
            QStringList({QStringLiteral("fifo"), QStringLiteral("victim")});
    }
};
