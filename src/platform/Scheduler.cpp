#include "platform/Scheduler.h"

#include <QPointer>
#include <QTimer>

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds interval, bool repeating, std::function<void()> action)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(!repeating);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(action));
        timer_->start();
    }

    ~QtTimerHandle() override { cancel(); }

    void cancel() override
    {
        if (!timer_)
            return;
        timer_->stop();
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        // The handle may be dropped from inside the timer's own timeout: the QTimer goes later.
        timer_->deleteLater();
        timer_ = nullptr;
    }

    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    QPointer<QTimer> timer_;
};

} // namespace

QDateTime QtScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<TimerHandle> QtScheduler::singleShot(Duration delay, std::function<void()> action)
{
    return std::make_unique<QtTimerHandle>(delay, false, std::move(action));
}

std::unique_ptr<TimerHandle> QtScheduler::repeating(Duration period, std::function<void()> action)
{
    return std::make_unique<QtTimerHandle>(period, true, std::move(action));
}
