// SPDX-License-Identifier: MIT
#pragma once

// Puts a stand-in for the system's ping first on the PATH for the lifetime
// of the object. Each run records its arguments and then runs the given
// shell body, which decides the exit status: $addr holds the address asked
// about (the last argument).

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class FakePing
{
public:
    explicit FakePing(const QByteArray& body)
    {
        QFile f(m_dir.filePath(QStringLiteral("ping")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + argsPath().toUtf8() +
            "\"\n"
            "for addr in \"$@\"; do :; done\necho \"$addr\" >> \"" +
            probedPath().toUtf8() + "\"\n" + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ":" + m_oldPath);
    }
    ~FakePing() { qputenv("PATH", m_oldPath); }

    FakePing(const FakePing&) = delete;
    FakePing& operator=(const FakePing&) = delete;

    // Addresses probed so far, in order.
    QStringList probed() const { return lines(probedPath()); }
    // The arguments of the latest run, in order.
    QStringList args() const { return lines(argsPath()); }

private:
    QString probedPath() const { return m_dir.filePath(QStringLiteral("probed")); }
    QString argsPath() const { return m_dir.filePath(QStringLiteral("args")); }
    static QStringList lines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
