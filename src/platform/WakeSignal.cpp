/*
 * Forwards logind's PrepareForSleep signal to the stored callback, calling it only when the
 * argument is false, that is, on resume.
 */
#include "platform/WakeSignal.h"

#include "platform/Logind.h"

LogindWakeSignal::LogindWakeSignal(QDBusConnection bus)
{
    bus.connect(logind::service, logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForSleep"),
        this, SLOT(prepareForSleep(bool)));
}

void LogindWakeSignal::setOnWake(std::function<void()> onWake)
{
    onWake_ = std::move(onWake);
}

void LogindWakeSignal::prepareForSleep(bool sleeping)
{
    if (!sleeping && onWake_)
        onWake_();
}
