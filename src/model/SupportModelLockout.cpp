// The one-time sign-in code: the user asks the IT team for a code, the backend answers with a state and
// later the code, and one poll asks again every few seconds while the request waits.
#include "model/SupportModel.h"

namespace {

const QString lockoutPath = QStringLiteral("/agent/m365-lockout/");
const QString waiting = QStringLiteral("waiting");

// The running poll: the wait for its next check, and a token its pending check holds weakly so that a
// check answered after the poll was stopped does not start another round.
class LockPollTask final : public TimerHandle {
public:
    void cancel() override
    {
        token.reset();
        wait.reset();
    }
    bool isActive() const override { return token != nullptr; }

    std::shared_ptr<char> token = std::make_shared<char>();
    std::unique_ptr<TimerHandle> wait;
};

} // namespace

void SupportModel::beginLockout()
{
    errorText = std::nullopt;
    lockMessage = QString();
    // A code on show or a request in progress is still what the page should show on return.
    if (lockState != QLatin1String("code") && lockState != waiting)
        lockState = QStringLiteral("intro");
    screen = Screen::lockout;
    checkLockout(true);
}

void SupportModel::askLockout()
{
    busy = true;
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(QStringLiteral("POST"), lockoutPath, {}, {}, [this, alive](const BackendResult& result) {
        if (alive.expired())
            return;
        const auto reply = result.ok() ? readRecord<LockoutReply>(result.body) : std::nullopt;
        if (reply) {
            applyLockout(*reply);
        } else {
            lockState = QStringLiteral("error");
            lockMessage = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");
        }
        busy = false;
    });
}

void SupportModel::checkLockout(bool /*start*/, std::function<void()> done)
{
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(QStringLiteral("GET"), lockoutPath, {}, {},
        [this, alive, done = std::move(done)](const BackendResult& result) {
            if (alive.expired())
                return;
            // A failed check is silent: the poll asks again at its next round.
            const auto reply = result.ok() ? readRecord<LockoutReply>(result.body) : std::nullopt;
            if (reply) {
                const QString status = reply->status.value_or(QStringLiteral("none"));
                if (status == QLatin1String("none") || status == QLatin1String("collected")
                    || status == QLatin1String("expired")) {
                    // Nothing is pending any more; a code already on show stays until the user leaves.
                    if (lockState == waiting)
                        lockState = QStringLiteral("intro");
                } else {
                    applyLockout(*reply);
                }
            }
            if (done)
                done();
        });
}

void SupportModel::applyLockout(const LockoutReply& reply)
{
    if (!reply.ok) {
        lockState = QStringLiteral("error");
        lockMessage = textOr(reply.error, QStringLiteral("Orvy could not ask your IT team. Try again, or contact them directly."));
        return;
    }
    const QString status = reply.status.value_or(QStringLiteral("none"));
    if (status == QLatin1String("requested") || status == QLatin1String("approved")) {
        lockState = waiting;
    } else if (status == QLatin1String("code")) {
        lockCode = reply.code.value_or(QString());
        lockEmail = reply.email.value_or(QString());
        lockExpires = reply.expires_epoch;
        lockState = QStringLiteral("code");
    } else if (status == QLatin1String("declined")) {
        lockState = QStringLiteral("declined");
        lockMessage = textOr(reply.note, QStringLiteral("Your IT team will be in touch."));
    } else if (status == QLatin1String("failed")) {
        lockState = QStringLiteral("error");
        lockMessage = textOr(reply.note, QStringLiteral("Orvy could not make a code. Your IT team will be in touch."));
    } else if (lockState != QLatin1String("code")) {
        lockState = QStringLiteral("intro");
    }
    if (lockState == waiting)
        startLockPoll();
}

void SupportModel::lockStateChanged()
{
    // Leaving "waiting" ends the poll at once, so a later wait starts a fresh one.
    if (lockState != waiting)
        lockPoll.reset();
}

void SupportModel::startLockPoll()
{
    if (lockPoll && lockPoll->isActive())
        return;
    lockPoll = std::make_unique<LockPollTask>();
    waitForNextLockCheck();
}

void SupportModel::waitForNextLockCheck()
{
    auto* task = static_cast<LockPollTask*>(lockPoll.get());
    std::weak_ptr<char> token = task->token;
    // The wait belongs to the task, which the model owns: it never fires after either has gone.
    task->wait = services_.scheduler.singleShot(periods_.lockoutPoll, [this, token] {
        if (lockState != waiting) {
            lockPoll.reset();
            return;
        }
        // The next round waits for this check's answer, so only one check of the poll is ever out.
        checkLockout(true, [this, token] {
            if (!token.expired())
                waitForNextLockCheck();
        });
    });
}

void SupportModel::copyLockCode()
{
    services_.clipboard.setText(lockCode);
}
