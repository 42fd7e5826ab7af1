#pragma once

#include <QString>

#include <utility>
#include <vector>

// The screens name their symbols by the names of the original design; each is drawn as the
// Material Icons glyph of the ligature this table gives it.
namespace OrvySymbols {

using Mapping = std::pair<const char*, const char*>;

// Every symbol name the screens and panels use, with its ligature.
const std::vector<Mapping>& table();

// The ligature for a symbol name, or the empty text (nothing drawn) for an unknown name.
QString ligature(const QString& symbolName);

// Whether the symbol is drawn as its glyph cut out of a filled disc: a ".circle.fill" symbol the font
// has no filled glyph for.
bool cutOutOfDisc(const QString& symbolName);

} // namespace OrvySymbols
