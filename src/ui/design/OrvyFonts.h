#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

// The two brand faces, their one-time registration and the fonts of the design system:
// the system font is Inter, symbols come from the Material Icons font, monospace is DejaVu.
namespace OrvyFonts {

inline const QString xbold = QStringLiteral("AktivGrotesk-XBold");
inline const QString bold = QStringLiteral("AktivGrotesk-Bold");

inline const QString systemFamily = QStringLiteral("Inter");
inline const QString monoFamily = QStringLiteral("DejaVu Sans Mono");
inline const QString symbolFamily = QStringLiteral("Material Icons");

using LogLine = std::function<void(const QString&)>;

// The package's data folder, beside the installed program: <prefix>/share/orvysupport.
QString defaultDataDir();

// Registers the brand faces from the package's data folder ("Fonts" first, then the folder
// itself) for this process, each only when no font of that name is available yet. Failures
// are logged and never stop the launch. (Named so because `register` is a C++ keyword.)
void registerFonts();
void registerFonts(const QString& dataDir, const LogLine& log);

// The same for any list of faces; `registerFonts` passes `xbold` and `bold`.
void registerFaces(const QStringList& faces, const QString& dataDir, const LogLine& log);

// Whether a font of this face name is available, by family name or by the
// "FamilyWithoutSpaces-Style" form that brand files are known by.
bool isAvailable(const QString& face);

// The named face at `size` points when available, else the system font in `fallback` weight.
QFont font(const QString& face, qreal size, QFont::Weight fallback);

// The design's point sizes are device-independent pixels; Qt's points depend on the DPI.
qreal fontPointSize(qreal points);

QFont system(qreal points, QFont::Weight weight = QFont::Normal);
QFont mono(qreal points, QFont::Weight weight = QFont::Normal);
QFont symbols(qreal points);

// Letter tracking in points.
QFont tracked(QFont font, qreal points);

} // namespace OrvyFonts
