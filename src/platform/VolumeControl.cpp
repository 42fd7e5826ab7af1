/*
 * Checks the default pactl sink's mute state and volume and, when it is muted or too quiet,
 * unmutes it and sets it to raisedPercent. Two reads run one after the other through the
 * launcher's callbacks. The free parsing functions turn each read's text into an optional value,
 * and outputNeedsRaising decides from both.
 */
#include "platform/VolumeControl.h"

#include <QRegularExpression>

namespace {

const QString defaultSink = QStringLiteral("@DEFAULT_SINK@");

ProcessCommand pactl(QStringList arguments)
{
    // pactl translates its labels ("Mute:"); the C locale keeps them parsable.
    return {QStringLiteral("pactl"), std::move(arguments), {{QStringLiteral("LC_ALL"), QStringLiteral("C")}}};
}

} // namespace

std::optional<bool> parsePactlMute(QByteArrayView output)
{
    // MultilineOption lets ^ and $ match at each line, so the Mute line is found anywhere in the
    // output; any value but yes or no gives nullopt.
    static const QRegularExpression line(QStringLiteral("^\\s*Mute:\\s*(yes|no)\\s*$"),
                                         QRegularExpression::MultilineOption);
    auto match = line.match(QString::fromUtf8(output));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) == QLatin1String("yes");
}

std::optional<int> parsePactlVolumePercent(QByteArrayView output)
{
    // "Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: 19661 /  30% / -31.37 dB"
    QString text = QString::fromUtf8(output);
    static const QRegularExpression volumeLine(QStringLiteral("^\\s*Volume:(.*)$"), QRegularExpression::MultilineOption);
    auto line = volumeLine.match(text);
    if (!line.hasMatch())
        return std::nullopt;
    // A channel's percentage is the number between a slash and %; raw volume and dB figures are
    // skipped.
    static const QRegularExpression channel(QStringLiteral("/\\s*(\\d+)%"));
    long long sum = 0;
    int channels = 0;
    for (auto it = channel.globalMatch(line.captured(1)); it.hasNext();) {
        sum += it.next().captured(1).toLongLong();
        ++channels;
    }
    if (channels == 0)
        return std::nullopt;
    // Integer mean: 30% and 31% give 61 / 2 = 30.
    return static_cast<int>(sum / channels);
}

bool outputNeedsRaising(std::optional<bool> muted, std::optional<int> percent)
{
    // Unknown mute with 5% gives true; muted with unknown volume gives true; both unknown gives
    // false.
    return muted.value_or(false) || (percent && *percent < 10);
}

PactlVolumeControl::PactlVolumeControl(ProcessLauncher& launcher, std::chrono::milliseconds readTimeout)
    : launcher_(launcher), readTimeout_(readTimeout)
{
}

void PactlVolumeControl::ensureAudible()
{
    launcher_.run(pactl({QStringLiteral("get-sink-mute"), defaultSink}), readTimeout_,
                  [this](const ProcessResult& muteRead) {
        // A failed or unfinished mute read ends the check, so nothing is read or changed after it.
        if (!muteRead.finished || muteRead.exitCode != 0)
            return;  // no sound server to talk to
        std::optional<bool> muted = parsePactlMute(muteRead.output);
        // The volume read starts only inside the mute read's callback, and the mute result is
        // captured by copy.
        launcher_.run(pactl({QStringLiteral("get-sink-volume"), defaultSink}), readTimeout_,
                      [this, muted](const ProcessResult& volumeRead) {
            std::optional<int> percent;
            // A failed volume read leaves percent empty, so a known mute can still trigger
            // raising.
            if (volumeRead.finished && volumeRead.exitCode == 0)
                percent = parsePactlVolumePercent(volumeRead.output);
            if (!outputNeedsRaising(muted, percent))
                return;
            // Neither write's result is checked.
            launcher_.startDetached(pactl({QStringLiteral("set-sink-mute"), defaultSink, QStringLiteral("0")}));
            launcher_.startDetached(pactl({QStringLiteral("set-sink-volume"), defaultSink,
                                           QString::number(raisedPercent) + QLatin1Char('%')}));
        });
    });
}
