// The user defaults in their INI file: what one instance writes, the next run reads back.
#include "model/UserDefaults.h"
#include "orvytest/ChildProcess.h"

#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

TEST(UserDefaults, DatesAndSecondsSurviveTheFile)
{
    orvytest::TempDir dir;
    const QString path = QString::fromStdString(dir.path()) + QStringLiteral("/orvysupport.conf");
    // The zone is two hours ahead of UTC at this moment, so 09:00:00.250 is written as
    // 07:00:00.250Z, milliseconds included.
    const QDateTime moment(QDate(2026, 3, 29), QTime(9, 0, 0, 250), QTimeZone("Europe/Berlin"));
    {
        SettingsUserDefaults defaults(path);
        // A new file has neither key, so both reads give empty optionals.
        EXPECT_FALSE(defaults.date("restartNudgedAt"));
        EXPECT_FALSE(defaults.seconds("vaultNudgeSnoozeUntil"));
        defaults.setDate("restartNudgedAt", moment);
        defaults.setSeconds("vaultNudgeSnoozeUntil", 1774767600.125);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("restartNudgedAt=2026-03-29T07:00:00.250Z")) << text.toStdString();

    SettingsUserDefaults reread(path);
    // QDateTime equality compares instants, so a value read back in UTC still equals the value set
    // in Berlin time.
    EXPECT_EQ(reread.date("restartNudgedAt"), moment);
    EXPECT_EQ(reread.seconds("vaultNudgeSnoozeUntil"), 1774767600.125);

    // An unparseable string stored under a date or seconds key reads as absent rather than as a
    // default value.
    reread.setValue("restartNudgedAt", QStringLiteral("yesterday"));
    EXPECT_FALSE(reread.date("restartNudgedAt")) << "unreadable counts as absent";
    reread.setValue("vaultNudgeSnoozeUntil", QStringLiteral("soon"));
    EXPECT_FALSE(reread.seconds("vaultNudgeSnoozeUntil"));
}
