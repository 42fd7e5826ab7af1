/*
 * The test checks that openLink hands a link to the opener only when the link is present, parses
 * as a valid URL and uses http, https, mailto or tel. The scheme matches in any case. Each case
 * gets a fresh FakeUrlOpener, so its opened list holds at most that case's one link.
 */
#include "fakes/FakeUrlOpener.h"
#include "platform/UrlOpener.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenLink, HandsOnOnlyValidLinksOfTheFourSchemes)
{
    const struct {
        std::optional<QString> link;
        bool opened;
    } cases[] = {
        { std::nullopt, false },
        { "", false },
        { "https://help.example.com/ticket/7?x=1", true },
        { "http://example.com", true },
        { "HTTPS://example.com", true },
        { "mailto:it@example.com", true },
        { "tel:+44 20 7946 0000", false }, // a space makes the text no valid URL
        { "tel:+442079460000", true },
        { "https://exa mple.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "smb://server/share", false },
        { "/relative/path", false },
        { "example.com", false },
    };
    for (const auto& c : cases) {
        FakeUrlOpener opener;
        EXPECT_EQ(openLink(opener, c.link), c.opened) << c.link.value_or("(none)").toStdString();
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            // The URL handed over must print the same as QUrl's parse of the text.
            EXPECT_EQ(opener.opened.front().toString(), QUrl(*c.link).toString());
        }
    }
}

} // namespace
