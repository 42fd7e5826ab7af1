#pragma once

#include "model/BackendClient.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

// A BackendClient for model tests: it records every call and answers nothing by itself until the
// test says so, so the test decides when each answer arrives, as the real client's answers arrive
// later on the main thread.
//
//   backend.script("GET", "/agent/support-status/", BackendResult::success(body)); // every such call
//   backend.scriptOnce("POST", "/agent/support-approve/", ...);                   // the next one only
//   model.refresh();
//   backend.deliver();          // answers the pending calls that have a scripted answer
//   backend.answer(0, result);  // or answers call 0 by hand
class ScriptedBackend : public BackendClient {
public:
    struct Call {
        QString method; // "GET", "POST"; "POST" for requestJSON too
        QString path;
        BackendForm form;
        QString query;
        std::optional<nlohmann::json> json; // set for requestJSON
        BackendDone done; // empty once answered
        bool answered() const { return !done; }
    };

    void request(const QString& method, const QString& path, const BackendForm& form, const QString& query,
        BackendDone done) override
    {
        calls.push_back({ method, path, form, query, std::nullopt, std::move(done) });
    }
    void requestJSON(const QString& path, const nlohmann::json& body, BackendDone done) override
    {
        calls.push_back({ "POST", path, {}, {}, body, std::move(done) });
    }

    // The answer for every later call of this method and path (until replaced).
    void script(const QString& method, const QString& path, BackendResult result)
    {
        standing_[{ method, path }] = std::move(result);
    }
    // An answer for the next call of this method and path only; takes precedence over script().
    void scriptOnce(const QString& method, const QString& path, BackendResult result)
    {
        once_[{ method, path }].push_back(std::move(result));
    }
    void clearScript()
    {
        standing_.clear();
        once_.clear();
    }

    // Answers every pending call that has a scripted answer, in call order, including calls made by
    // the answers themselves. Returns how many were answered.
    int deliver()
    {
        int answeredCount = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].answered())
                continue;
            auto result = scripted(calls[i].method, calls[i].path);
            if (!result)
                continue;
            answer(i, *result);
            ++answeredCount;
        }
        return answeredCount;
    }

    // Answers one call by hand.
    void answer(size_t index, const BackendResult& result)
    {
        BackendDone done = std::move(calls.at(index).done);
        calls.at(index).done = nullptr;
        if (done)
            done(result);
    }

    // Calls of this method and path so far, answered or not.
    std::vector<const Call*> callsTo(const QString& method, const QString& path) const
    {
        std::vector<const Call*> found;
        for (const auto& call : calls)
            if (call.method == method && call.path == path)
                found.push_back(&call);
        return found;
    }
    size_t pendingCount() const
    {
        size_t n = 0;
        for (const auto& call : calls)
            n += call.answered() ? 0 : 1;
        return n;
    }

    std::deque<Call> calls; // a deque: answers may add calls while a reference is held

private:
    std::optional<BackendResult> scripted(const QString& method, const QString& path)
    {
        auto once = once_.find({ method, path });
        if (once != once_.end() && !once->second.empty()) {
            BackendResult result = std::move(once->second.front());
            once->second.pop_front();
            return result;
        }
        auto standing = standing_.find({ method, path });
        if (standing != standing_.end())
            return standing->second;
        return std::nullopt;
    }

    std::map<std::pair<QString, QString>, BackendResult> standing_;
    std::map<std::pair<QString, QString>, std::deque<BackendResult>> once_;
};
