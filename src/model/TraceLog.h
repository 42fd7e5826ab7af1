#pragma once

#include <QString>

// Appends one line "<UTC time to the second>Z <message>" to the shared trace log that the user's
// instance and the login-window instance both write ("/tmp/orvysupport-access.log"; the environment
// variable ORVY_TRACE_LOG moves it). Never blocks, never fails, never follows a link, and never
// replaces a file it cannot open. Main thread only.
void orvyDebugLog(const QString& message);

// The file orvyDebugLog writes to.
QString orvyDebugLogPath();
