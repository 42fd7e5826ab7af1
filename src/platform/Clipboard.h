#pragma once

#include <QString>

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held with plain text.
    virtual void setText(const QString& text) = 0;
};

// The desktop clipboard of the running QGuiApplication.
class QtClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
};
