#pragma once

#include <QString>

// The agent's reverse-DNS identifier: its name and interface on the session bus, the name of its desktop
// entries and icon, and what it posts notifications and sounds as.
inline const QString applicationId = QStringLiteral("com.corvane.orvysupport");
