#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <QIcon>

#include <optional>

class OutlineButton;
class TextLabel;
class TextLinkButton;

// The card that invites the user to open the password-vault application their IT team installed.
class VaultNudgeCard : public ModelPage {
    Q_OBJECT
public:
    // The first word of the user's full name (split at spaces, empty pieces dropped), or empty.
    static QString firstName(const QString& fullName);
    // "Your Orvy Vault is ready", with ", <first name>" when there is one.
    static QString greeting(const QString& fullName);
    // The application's icon named by its desktop entry (a theme name or a file); none without one.
    static std::optional<QIcon> vaultIcon(const std::optional<QString>& entryPath);

    explicit VaultNudgeCard(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    QWidget* iconView() const;
    TextLabel* greetingLabel() const { return greeting_; }
    OutlineButton* openButton() const { return open_; }
    TextLinkButton* snoozeButton() const { return snooze_; }

private:
    class IconView;

    SupportModel& model_;
    IconView* icon_;
    TextLabel* greeting_;
    OutlineButton* open_;
    TextLinkButton* snooze_;
    std::optional<QString> iconEntry_;
    bool iconLoaded_ = false;
};
