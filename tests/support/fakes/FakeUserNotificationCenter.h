#pragma once

#include "platform/UserNotificationCenter.h"

#include <algorithm>
#include <map>
#include <vector>

// Records what the shell asks of the desktop's notifications and keeps what the user would see on screen;
// the test answers authorisation requests (`authorised`, at once) and plays the user's responses with
// respond().
class FakeUserNotificationCenter : public UserNotificationCenter {
public:
    void setCategories(std::vector<UserNotificationCategory> value) override { categories = std::move(value); }
    void requestAuthorization(std::function<void(bool)> answer) override
    {
        ++authorizationRequests;
        answer(authorised);
    }
    void add(const UserNotificationRequest& request) override
    {
        added.push_back(request);
        onScreen.insert_or_assign(request.identifier, request);
    }
    void remove(const QString& identifier) override { onScreen.erase(identifier); }
    void setOnResponse(std::function<void(const UserNotificationResponse&)> value) override { onResponse = std::move(value); }

    void respond(const UserNotificationResponse& response) { onResponse(response); }
    // The user presses `action` on this posting, which may have been replaced or removed since (a server may
    // leave it on screen): the response carries what the posting carried.
    void respondTo(const UserNotificationRequest& posting, const QString& action)
    {
        onResponse({ posting.identifier, posting.category, action, posting.tag });
    }
    int addedCount(const QString& identifier) const
    {
        return int(std::count_if(added.begin(), added.end(), [&](const auto& r) { return r.identifier == identifier; }));
    }

    bool authorised = true;
    int authorizationRequests = 0;
    std::vector<UserNotificationCategory> categories;
    std::vector<UserNotificationRequest> added;
    // One per identifier, a new request taking the place of the one before, as the desktop shows them.
    std::map<QString, UserNotificationRequest> onScreen;
    std::function<void(const UserNotificationResponse&)> onResponse;
};
