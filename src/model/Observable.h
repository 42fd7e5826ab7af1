#pragma once

// Observable fields of the model. Every assignment is published, an equal value included: first the
// owner's will-change subscribers are told (screens schedule a redraw), then the value is stored, then
// the field's own change observer runs with the previous value, and last the field's subscribers receive
// the new value. Deliveries happen in assignment order: an assignment made by a subscriber while another
// one is being delivered is delivered after it. Main thread only; nothing here locks.

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Ends a subscription when destroyed (or on reset()), so a screen that goes away stops being called.
// It may outlive the publisher it came from.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : cancel_(std::move(cancel))
    {
    }
    Subscription(Subscription&& other) noexcept
        : cancel_(std::exchange(other.cancel_, {}))
    {
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

// Subscribers of one kind of event; subscribing or cancelling while the list is being called is safe
// (a subscriber added during a call is first called on the next one).
template <typename... Args> class CallbackList {
public:
    Subscription add(std::function<void(Args...)> callback)
    {
        auto entry = std::make_shared<Entry>(Entry { std::move(callback) });
        entries_->push_back(entry);
        std::weak_ptr<Entries> list = entries_;
        return Subscription([list, weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entries = list.lock();
            auto entry = weakEntry.lock();
            if (!entries || !entry)
                return;
            entry->active = false;
            std::erase(*entries, entry);
        });
    }

    void call(Args... args) const
    {
        const Entries snapshot = *entries_;
        for (const auto& entry : snapshot) {
            if (entry->active)
                entry->callback(args...);
        }
    }

    bool empty() const { return entries_->empty(); }

private:
    struct Entry {
        std::function<void(Args...)> callback;
        bool active = true;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

// What all observable fields of one owner share: the will-change subscribers and the delivery queue.
class ChangePublisher {
public:
    ChangePublisher() = default;
    ChangePublisher(const ChangePublisher&) = delete;
    ChangePublisher& operator=(const ChangePublisher&) = delete;

    // Told just before any field of the owner changes.
    Subscription onWillChange(std::function<void()> callback) { return willChange_.add(std::move(callback)); }

    void announceWillChange() { willChange_.call(); }

    // Runs the delivery now, or after the deliveries already under way.
    void deliver(std::function<void()> delivery)
    {
        pending_.push_back(std::move(delivery));
        if (delivering_)
            return;
        delivering_ = true;
        struct Reset {
            ChangePublisher* publisher;
            ~Reset()
            {
                publisher->delivering_ = false;
                publisher->pending_.clear();
            }
        } reset { this };
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
    }

private:
    CallbackList<> willChange_;
    std::deque<std::function<void()>> pending_;
    bool delivering_ = false;
};

template <typename T> class Observable {
public:
    // Runs after every assignment, before subscribers hear of it, with the value the field had before.
    using ChangeObserver = std::function<void(const T& previous)>;

    Observable(ChangePublisher& publisher, T initial, ChangeObserver observer = {})
        : publisher_(publisher)
        , value_(std::move(initial))
        , observer_(std::move(observer))
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    Observable& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    void set(T value)
    {
        publisher_.announceWillChange();
        T previous = std::exchange(value_, std::move(value));
        if (observer_)
            observer_(previous);
        if (!subscribers_.empty())
            publisher_.deliver([subscribers = subscribers_, value = value_] { subscribers.call(value); });
    }

    // Receives the new value after every assignment.
    Subscription subscribe(std::function<void(const T&)> subscriber) { return subscribers_.add(std::move(subscriber)); }

private:
    ChangePublisher& publisher_;
    T value_;
    ChangeObserver observer_;
    CallbackList<const T&> subscribers_;
};
