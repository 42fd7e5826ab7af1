/*
 * Title-cases a status for display.
 */
#include "ui/screens/Texts.h"

namespace Texts {

QString capitalised(const QString& text)
{
    // Lowering first turns "IN PROGRESS" into "In Progress"; blanks are kept as they are.
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

} // namespace Texts
