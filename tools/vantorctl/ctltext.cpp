#include "ctltext.h"

QString ctlPeerText(const QByteArray& bytes)
{
    // The decoder replaces every byte of an invalid sequence (overlong
    // forms and encoded surrogates included) by U+FFFD. Given a length, it
    // goes on past a NUL instead of ending the text there.
    return ctlPeerText(QString::fromUtf8(bytes.constData(), bytes.size()));
}

QString ctlPeerText(const std::string& bytes)
{
    return ctlPeerText(QByteArray(bytes.data(), int(bytes.size())));
}

QString ctlPeerText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown += c;
            shown += text.at(++i);
        } else if (c.isSurrogate()) {
            shown += QChar(QChar::ReplacementCharacter);
        } else if (u < 0x20 || u == 0x7f) {
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (u >= 0x80 && u < 0xa0) {
            // C1 controls: 0x9b alone starts a terminal sequence.
            shown += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else if (c == QLatin1Char('\\')) {
            shown += QLatin1String("\\\\");
        } else {
            shown += c;
        }
    }
    return shown;
}
