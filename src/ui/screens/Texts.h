#pragma once

#include <QString>

// Small text helpers the pages share.
namespace Texts {

// Every word (a run between blanks) with an upper-case first letter and the rest in lower case: how a
// status the backend sends is shown when the page has no wording of its own for it.
QString capitalised(const QString& text);

} // namespace Texts
