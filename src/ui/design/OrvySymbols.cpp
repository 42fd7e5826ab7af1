/*
 * Maps the screens' symbol names to ligature strings of the icon font and answers two lookups from
 * that table: the ligature text for a name, and whether a name is drawn as a glyph cut out of a
 * disc.
 */
#include "ui/design/OrvySymbols.h"

namespace OrvySymbols {

const std::vector<Mapping>& table()
{
    // Built once on first call and kept for the process, so the returned reference stays valid;
    // two names share "refresh".
    static const std::vector<Mapping> mappings{
        {"checkmark", "check"},
        {"checkmark.seal.fill", "verified"},
        {"ticket", "confirmation_number"},
        {"envelope", "mail_outline"},
        {"phone", "phone"},
        {"arrow.clockwise", "refresh"},
        {"arrow.clockwise.circle.fill", "refresh"}, // cut out of a disc
        {"arrow.left", "arrow_back"},
        {"chevron.right", "chevron_right"},
        {"chevron.up", "expand_less"},
        {"chevron.up.chevron.down", "unfold_more"},
        {"key", "vpn_key"},
        {"key.fill", "key"},
        {"display", "desktop_windows"},
        {"person.fill", "person"},
        {"eye.fill", "visibility"},
        {"paperclip", "attach_file"},
        {"xmark.circle.fill", "cancel"},
        {"doc.on.doc", "content_copy"},
        {"bubble.left.fill", "chat_bubble"},
        {"paperplane.fill", "send"},
        {"hand.thumbsup", "thumb_up_off_alt"},
        {"video.fill", "videocam"},
        {"camera.viewfinder", "center_focus_weak"},
    };
    return mappings;
}

QString ligature(const QString& symbolName)
{
    // Linear scan in table order with exact, case-sensitive comparison; the first matching entry
    // wins.
    for (const auto& [name, glyph] : table()) {
        if (symbolName == QLatin1String(name))
            return QString::fromLatin1(glyph);
    }
    return {};
}

bool cutOutOfDisc(const QString& symbolName)
{
    // Compares with the same literal as its table entry, so renaming one means renaming the other.
    return symbolName == QLatin1String("arrow.clockwise.circle.fill");
}

} // namespace OrvySymbols
