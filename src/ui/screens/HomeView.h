#pragma once

#include "ui/screens/ModelPage.h"
#include "ui/screens/ScreenContext.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class FaceButton;
class SmallAction;
class SupportModel;
class TextLabel;
class Tile;
class VaultNudgeCard;
struct SupportConfig;

// The page the popover shows when nothing else is under way: the computer's state in four tiles,
// "Get help now", three small actions and the way to a sign-in code; the vault card on top while
// the backend asks for it.
class HomeView : public ModelPage {
    Q_OBJECT
public:
    // A byte count as a short decimal size: "212 GB", "1.2 TB", "2 TB".
    static QString shortSize(std::int64_t bytes);
    // "212 GB free", or "-" while the storage figures are unknown.
    static QString storageValue(const SupportModel& model);
    // "of 494 GB", or empty (no detail line) while unknown.
    static QString storageSub(const SupportModel& model);
    // The last check-in, "Checked in just now" shortened to "Checked in now".
    static QString checkinValue(const SupportModel& model);
    // "All services running", "Protect: <state>" or "Waiting for Orvy".
    static QString orvySub(const SupportModel& model);
    // The sign-in row's text for a `lockState`.
    static QString signInText(const QString& lockState);
    // "mailto:" with the configured help address, else the maker's support address. Built from its
    // parts: the address is only ever the link's path, whatever characters it holds.
    static QUrl mailLink(const std::optional<SupportConfig>& config);
    // The configured help telephone number without spaces; empty when there is none.
    static QString phoneNumber(const std::optional<SupportConfig>& config);
    // "tel:" with that number, built the same way.
    static QUrl phoneLink(const QString& number);

    explicit HomeView(const ScreenContext& context, QWidget* parent = nullptr);

    void sync() override;

    VaultNudgeCard* vaultCard() const { return vault_; }
    Tile* machineTile() const { return machine_; }
    Tile* uptimeTile() const { return uptime_; }
    Tile* storageTile() const { return storage_; }
    Tile* checkinTile() const { return checkin_; }
    FaceButton* uptimeButton() const { return uptimeButton_; }
    FaceButton* helpCard() const { return help_; }
    SmallAction* ticketAction() const { return ticket_; }
    SmallAction* emailAction() const { return email_; }
    SmallAction* thirdAction() const { return third_; }
    FaceButton* signInRow() const { return signIn_; }
    TextLabel* signInLabel() const { return signInText_; }

private:
    ScreenContext context_;
    VaultNudgeCard* vault_;
    Tile* machine_;
    Tile* uptime_;
    Tile* storage_;
    Tile* checkin_;
    FaceButton* uptimeButton_;
    FaceButton* help_;
    SmallAction* ticket_;
    SmallAction* email_;
    SmallAction* third_;
    FaceButton* signIn_;
    TextLabel* signInText_;
    // The number "Call" dials: the one shown when the page was last drawn.
    QString shownPhone_;
};
