#pragma once

// Puts a stand-in for the system's ping first on the PATH for the lifetime
// of the object. The script logs the address it was asked about (its last
// argument) and then runs the given shell body, which decides the exit
// status: $addr holds the address.

#include <QFile>
#include <QTemporaryDir>

class FakePing
{
public:
    explicit FakePing(const QByteArray& body)
    {
        QFile f(m_dir.filePath(QStringLiteral("ping")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor addr in \"$@\"; do :; done\necho \"$addr\" >> \"" + logPath().toUtf8() + "\"\n"
                + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ":" + m_oldPath);
    }
    ~FakePing() { qputenv("PATH", m_oldPath); }

    // Addresses probed so far, in order.
    QStringList probed() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString logPath() const { return m_dir.filePath(QStringLiteral("probed")); }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
