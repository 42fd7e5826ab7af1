// The publishing rules of observable fields: every assignment, in assignment order, observer first.
#include "model/Observable.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

TEST(Observable, EveryAssignmentIsPublishedWithWillChangeBeforeTheStore)
{
    ChangePublisher publisher;
    Observable<int> field { publisher, 1 };
    std::vector<std::string> events;
    auto willChange = publisher.onWillChange([&] { events.push_back("will:" + std::to_string(field.get())); });
    auto sub = field.subscribe([&](const int& v) { events.push_back("got:" + std::to_string(v)); });

    field = 2;
    field = 2; // equal values are published too
    EXPECT_EQ(events, (std::vector<std::string> { "will:1", "got:2", "will:2", "got:2" }));
}

TEST(Observable, ChangeObserverSeesThePreviousValueBeforeSubscribers)
{
    ChangePublisher publisher;
    std::vector<std::string> events;
    Observable<QString> field { publisher, "a",
        [&](const QString& previous) { events.push_back("observer:" + previous.toStdString()); } };
    auto sub = field.subscribe([&](const QString& v) { events.push_back("got:" + v.toStdString()); });

    field = QStringLiteral("b");
    EXPECT_EQ(events, (std::vector<std::string> { "observer:a", "got:b" }));
}

TEST(Observable, AssignmentsMadeWhileDeliveringReachEverySubscriberInAssignmentOrder)
{
    ChangePublisher publisher;
    Observable<int> first { publisher, 0 };
    Observable<int> second { publisher, 0 };
    std::vector<std::string> seenByLast;
    // The first subscriber of `first` assigns `second`; the other subscribers must still see `first`'s
    // value before `second`'s, as they were assigned.
    auto chain = first.subscribe([&](const int& v) { second = v * 10; });
    auto lastOfFirst = first.subscribe([&](const int& v) { seenByLast.push_back("first:" + std::to_string(v)); });
    auto lastOfSecond = second.subscribe([&](const int& v) { seenByLast.push_back("second:" + std::to_string(v)); });

    first = 3;
    EXPECT_EQ(seenByLast, (std::vector<std::string> { "first:3", "second:30" }));
    EXPECT_EQ(second.get(), 30); // the value itself is stored at once
}

TEST(Observable, EndedSubscriptionsHearNothingAndMayOutliveTheField)
{
    int calls = 0;
    Subscription survivor;
    {
        ChangePublisher publisher;
        Observable<int> field { publisher, 0 };
        Subscription cancelledInside;
        auto self = field.subscribe([&](const int&) {
            ++calls;
            cancelledInside.reset(); // a subscriber may end another one mid-delivery
        });
        cancelledInside = field.subscribe([&](const int&) { ADD_FAILURE() << "ended before delivery"; });
        survivor = field.subscribe([&](const int&) { ++calls; });
        field = 1;
        survivor.reset();
        field = 2;
        survivor = field.subscribe([](const int&) {});
    }
    EXPECT_EQ(calls, 3);
    survivor.reset(); // the field is gone: nothing to do, nothing to crash
}
