#pragma once

// Stand-in font files for the registration tests: an installed TrueType font whose naming
// table is replaced, so it registers under any family and style we choose.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace orvyui {

inline const QString kProportionalSource = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
inline const QString kMonospaceSource = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");

namespace detail {

inline void put16(QByteArray& out, quint16 value)
{
    out.append(char(value >> 8)).append(char(value & 0xFF));
}

inline QByteArray nameTable(const QString& family, const QString& style)
{
    const QString full = family + QLatin1Char(' ') + style;
    const QString postscript = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-') + QString(style).remove(QLatin1Char(' '));
    struct Entry {
        quint16 id;
        QString text;
    };
    const Entry entries[] = {{1, family}, {2, style}, {4, full}, {6, postscript}};
    QByteArray strings, records;
    int count = 0;
    for (const Entry& entry : entries) {
        // Windows, Unicode BMP, US English: UTF-16 big-endian.
        QByteArray utf16;
        for (QChar c : entry.text)
            put16(utf16, c.unicode());
        put16(records, 3), put16(records, 1), put16(records, 0x409), put16(records, entry.id);
        put16(records, quint16(utf16.size())), put16(records, quint16(strings.size()));
        strings += utf16;
        ++count;
    }
    QByteArray table;
    put16(table, 0);
    put16(table, quint16(count));
    put16(table, quint16(6 + 12 * count));
    return table + records + strings;
}

} // namespace detail

// Writes `path`: the font at `source` renamed to `family` with `style`. False on any failure.
inline bool writeStandInFont(const QString& path, const QString& family, const QString& style = QStringLiteral("Regular"),
                             const QString& source = kProportionalSource)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray font = in.readAll();
    const int tables = qFromBigEndian<quint16>(font.constData() + 4);
    while (font.size() % 4)
        font.append('\0');
    for (int i = 0; i < tables; ++i) {
        char* record = font.data() + 12 + 16 * i;
        if (QByteArray(record, 4) != "name")
            continue;
        const QByteArray table = detail::nameTable(family, style);
        qToBigEndian<quint32>(quint32(font.size()), record + 8);
        qToBigEndian<quint32>(quint32(table.size()), record + 12);
        font += table;
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(font) == font.size();
    }
    return false;
}

} // namespace orvyui
