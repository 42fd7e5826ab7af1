#pragma once

// The agent runs on Linux: a text it shows must not send its user to another platform's computer,
// menus or settings. Values the backend owns (a ticket area such as "Mac & Hardware") are not shown
// through the texts checked with this.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The words of `text` that name another platform, in the order they appear; empty when there are none.
inline QStringList otherPlatformWords(const QString& text)
{
    // "Mac" in its own case only: a network card's MAC address is no computer.
    static const QRegularExpression words(
        QStringLiteral("\\bMac\\b|(?i:\\bmacOS\\b|\\bmenu bar\\b|\\bTouch ID\\b|\\bSystem Settings\\b|\\bApple menu\\b)"));
    QStringList found;
    for (auto match = words.globalMatch(text); match.hasNext();)
        found << match.next().captured();
    return found;
}
