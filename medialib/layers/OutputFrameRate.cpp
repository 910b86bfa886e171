#include "medialib/layers/OutputFrameRate.h"

#include "medialib/settings/RegistryValues.h"
#include "platform/system/SettingsKeys.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString CardKey = QString::fromLatin1(ombrix::SettingsKeys::OutputCard);

// The rates cards run at; a rate shown with two decimals is matched to the nearest.
constexpr TFrameRate KnownRates[] = {
    {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1},
};

} // namespace

int TFrameRate::PerSecond() const
{
    if (Frames <= 0 || Seconds <= 0)
        return 25;
    // 29.97 numbers 30 frames a second, as its time code does.
    return int(std::clamp<std::int64_t>((Frames + Seconds - 1) / Seconds, 1, 1000));
}

double TFrameRate::FrameMs() const
{
    if (Frames <= 0 || Seconds <= 0)
        return 40;
    return 1000.0 * double(Seconds) / double(Frames);
}

int TFrameRate::FrameAt(int Millisecond) const
{
    const int ms = std::clamp(Millisecond, 0, 999);
    return ms * PerSecond() / 1000;
}

int TFrameRate::MillisecondOf(int Frame) const
{
    const int n = PerSecond();
    const int frame = std::clamp(Frame, 0, n - 1);
    // Rounded up, so that FrameAt gives the frame back.
    return (frame * 1000 + n - 1) / n;
}

TFrameRate FrameRateOfModeText(const QString& Text)
{
    static const QRegularExpression rate(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*FPS\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rate.match(Text.trimmed());
    if (!match.hasMatch())
        return {};
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok)
        return {};
    const TFrameRate* best = nullptr;
    double distance = 0.05;
    for (const TFrameRate& known : KnownRates) {
        const double d = std::abs(double(known.Frames) / double(known.Seconds) - value);
        if (d < distance) {
            distance = d;
            best = &known;
        }
    }
    // A rate no card mode has: taken as it is written, within what a time code can number.
    if (!best)
        return value >= 1 && value <= 1000 ? TFrameRate {std::int64_t(std::lround(value * 100)), 100} : TFrameRate {};
    return *best;
}

TFrameRate OutputFrameRate()
{
    return FrameRateOfModeText(ReadRegistryValue(CardKey, QStringLiteral("VideoFormatName"), ombrix::WideString {}));
}
