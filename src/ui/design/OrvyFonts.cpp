#include "ui/design/OrvyFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <cstdio>
#include <optional>
#include <syslog.h>

namespace OrvyFonts {

namespace {

void systemLog(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    syslog(LOG_NOTICE, "%s", bytes.constData());
}

QString compact(QString text)
{
    return text.remove(QLatin1Char(' '));
}

struct Face {
    QString family;
    QString style;
};

// Families of the files registered here whose names do not spell the face's name.
QHash<QString, QString>& registeredFamilies()
{
    static QHash<QString, QString> families;
    return families;
}

// Brand files name their faces "AktivGrotesk-XBold" while font databases list the
// family "Aktiv Grotesk" with the style "XBold"; both forms count as the face.
std::optional<Face> scanForFace(const QString& face)
{
    const QStringList families = QFontDatabase::families();
    if (const auto known = registeredFamilies().constFind(face); known != registeredFamilies().cend())
        return Face{*known, {}};
    for (const QString& family : families) {
        if (family.compare(face, Qt::CaseInsensitive) == 0)
            return Face{family, {}};
    }
    for (const QString& family : families) {
        if (!face.startsWith(compact(family) + QLatin1Char('-'), Qt::CaseInsensitive))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            if ((compact(family) + QLatin1Char('-') + compact(style)).compare(face, Qt::CaseInsensitive) == 0)
                return Face{family, style};
        }
    }
    return std::nullopt;
}

// Every text asks for its font on every paint: the answers are kept until the font database
// changes (a font registered or removed), instead of scanning all families each time.
QHash<QString, std::optional<Face>>& resolvedFaces()
{
    static QHash<QString, std::optional<Face>> faces;
    static const bool watching = [] {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { faces.clear(); });
        return true;
    }();
    Q_UNUSED(watching);
    return faces;
}

std::optional<Face> findFace(const QString& face)
{
    auto& cache = resolvedFaces();
    if (const auto known = cache.constFind(face); known != cache.cend())
        return *known;
    const std::optional<Face> found = scanForFace(face);
    cache.insert(face, found);
    return found;
}

} // namespace

QString defaultDataDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvysupport"));
}

void registerFonts()
{
    registerFonts(defaultDataDir(), systemLog);
}

void registerFonts(const QString& dataDir, const LogLine& log)
{
    registerFaces({xbold, bold}, dataDir, log);
}

void registerFaces(const QStringList& faces, const QString& dataDir, const LogLine& log)
{
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir())
        return;
    const QStringList folders{dataDir + QStringLiteral("/Fonts"), dataDir};
    for (const QString& face : faces) {
        if (isAvailable(face))
            continue;
        for (const QString& folder : folders) {
            const QString path = folder + QLatin1Char('/') + face + QStringLiteral(".ttf");
            if (!QFileInfo::exists(path))
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            resolvedFaces().clear();
            if (id >= 0) {
                const QStringList added = QFontDatabase::applicationFontFamilies(id);
                if (!isAvailable(face) && !added.isEmpty()) {
                    registeredFamilies().insert(face, added.first());
                    resolvedFaces().clear();
                }
                break;
            }
            log(QStringLiteral("Orvy Help: could not register font ") + face + QStringLiteral(": ")
                + QStringLiteral("the file %1 is not a usable font").arg(path));
        }
    }
}

bool isAvailable(const QString& face)
{
    return findFace(face).has_value();
}

qreal fontPointSize(qreal points)
{
    qreal dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return points * 72.0 / dpi;
}

QFont font(const QString& face, qreal size, QFont::Weight fallback)
{
    const std::optional<Face> found = findFace(face);
    if (!found)
        return system(size, fallback);
    QFont result(found->family);
    if (!found->style.isEmpty())
        result.setStyleName(found->style);
    result.setPointSizeF(fontPointSize(size));
    return result;
}

QFont system(qreal points, QFont::Weight weight)
{
    QFont result(systemFamily);
    result.setPointSizeF(fontPointSize(points));
    result.setWeight(weight);
    return result;
}

QFont mono(qreal points, QFont::Weight weight)
{
    QFont result(monoFamily);
    result.setStyleHint(QFont::Monospace);
    result.setPointSizeF(fontPointSize(points));
    result.setWeight(weight);
    return result;
}

QFont symbols(qreal points)
{
    QFont result(symbolFamily);
    // The icon font draws a glyph as tall as its size; the symbols it stands in for are drawn
    // about a fifth larger than the text size they are given.
    result.setPointSizeF(fontPointSize(points * 1.2));
    return result;
}

QFont tracked(QFont font, qreal points)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, points);
    return font;
}

} // namespace OrvyFonts
