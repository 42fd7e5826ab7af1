// One agent per session on a private session bus: the hand-over to an upgraded successor counts only when
// the successor takes the name, and every failed hand-over takes the name back, so a later start finds a
// running agent to reopen rather than becoming a second one.
#include "QtTestApp.h"

#include "fakes/QtPrinters.h"
#include "orvytest/DBusDaemon.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QTimer>

#include <optional>

using namespace std::chrono_literals;

namespace {

// A connection of its own to the test's bus, standing in for one process of the agent.
class Process {
public:
    Process(const std::string& address, const QString& name)
        : name_(name)
        , bus_(QDBusConnection::connectToBus(QString::fromStdString(address), name))
    {
    }
    ~Process() { QDBusConnection::disconnectFromBus(name_); }
    QDBusConnection& bus() { return bus_; }
    QString uniqueName() const { return bus_.baseService(); }

private:
    QString name_;
    QDBusConnection bus_;
};

TEST(DBusSingleInstance, AHandOverSucceedsOnlyWhenTheSuccessorTakesTheNameAndAFailedOneTakesItBack)
{
    ensureQtApp();
    orvytest::DBusDaemon daemon;
    ASSERT_TRUE(daemon.ok());
    const struct Case {
        const char* what;
        bool starts;             // the successor's process starts
        bool takesName;          // and then takes the name
        bool handedOver;         // what the old agent is told
    } cases[] = {
        { "the successor takes over", true, true, true },
        { "the successor runs but never takes the name", true, false, false },
        { "the successor does not start", false, false, false },
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        Process old(daemon.address(), QStringLiteral("old-%1").arg(round));
        Process successor(daemon.address(), QStringLiteral("successor-%1").arg(round));
        ASSERT_TRUE(old.bus().isConnected());
        DBusSingleInstance instance(old.bus(), 500ms);
        ASSERT_EQ(instance.claim(), DBusSingleInstance::Claim::first);

        std::optional<bool> told;
        instance.handOver(
            [&] {
                if (c.takesName) // a moment later, as a new process would
                    QTimer::singleShot(50ms, [&] { successor.bus().registerService(DBusSingleInstance::name); });
                return c.starts;
            },
            [&](bool started) { told = started; });
        EXPECT_FALSE(told) << "told before the event loop ran";
        ASSERT_TRUE(pumpUntil([&] { return told.has_value(); }, 10s));
        EXPECT_EQ(*told, c.handedOver);

        // Whoever holds the name now is the one agent a later start reopens.
        const QString owner = old.bus().interface()->serviceOwner(DBusSingleInstance::name).value();
        EXPECT_EQ(owner, c.handedOver ? successor.uniqueName() : old.uniqueName());
        Process later(daemon.address(), QStringLiteral("later-%1").arg(round));
        EXPECT_EQ(DBusSingleInstance(later.bus()).claim(), DBusSingleInstance::Claim::another);
        if (c.handedOver)
            successor.bus().unregisterService(DBusSingleInstance::name);
    }
}

} // namespace
