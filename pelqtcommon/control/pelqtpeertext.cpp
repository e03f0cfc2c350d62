// SPDX-License-Identifier: MIT
#include "pelqtpeertext.h"

#include "pelpeertext.h"

QString PelQtPeerText::shown(const QByteArray& bytes)
{
    return QString::fromStdString(PelPeerText::shown(bytes.constData(), size_t(bytes.size())));
}

QString PelQtPeerText::shown(const std::string& bytes)
{
    return QString::fromStdString(PelPeerText::shown(bytes));
}

QString PelQtPeerText::shown(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            PelPeerText::append(QChar::surrogateToUcs4(c, text.at(i + 1)), &out);
            ++i;
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            // A byte of a file name that is not UTF-8, kept by the FTP
            // layer as the server sent it (PelFtpName): shown as the byte.
            out += PelPeerText::ascii(uint8_t(c.unicode() - 0xDC00));
        } else if (c.isSurrogate()) {
            PelPeerText::append(QChar::ReplacementCharacter, &out);
        } else {
            PelPeerText::append(c.unicode(), &out);
        }
    }
    return QString::fromStdString(out);
}

QByteArray PelQtPeerText::json(const QJsonDocument& document)
{
    // The writer escapes C0 controls itself; outside strings there is only
    // ASCII, so whatever is left to hide lies inside a string.
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (PelPeerText::isHidden(c.unicode()))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
}

QString PelQtPeerText::ascii(const QByteArray& bytes)
{
    return QString::fromStdString(PelPeerText::ascii(bytes.constData(), size_t(bytes.size())));
}
