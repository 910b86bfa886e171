/*
 * Holds the clamping and conversions behind the editor's small dialogs. FromObject and FromBand
 * clamp model values into each control's range on the way in. Rect, ApplyTo, BandTop and
 * BandBottom clamp again on the way out, so values set directly on the structs are limited too.
 * Clock offsets move between a day fraction and "hh:mm" text, and the key help list is chosen by
 * language.
 */
#include "editor/dialogs/DialogValues.h"

#include "medialib/media/FrameSequence.h"
#include "page/model/TGrafika.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace editor {

void SetupValues::Limit(int patternCount)
{
    // Clamps in place. With patternCount 0 or less, std::max keeps the upper bound at 0, so
    // std::clamp never gets a high bound below its low one.
    SafeLeft = std::clamp(SafeLeft, 0, SafeLeftMax);
    SafeTop = std::clamp(SafeTop, 0, SafeTopMax);
    Pattern = std::clamp(Pattern, 0, std::max(0, patternCount - 1));
}

int LimitSpeed(int speed, int maximum)
{
    // The same guard applies here: a maximum below 1 is raised to 1, so the speed is always at
    // least 1.
    return std::clamp(speed, 1, std::max(1, maximum));
}

SizePosition SizePosition::FromRect(const QRect& rect)
{
    // Width and height are inclusive pixel counts, so left 10 and right 109 give width 100.
    return {rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1};
}

QRect SizePosition::Rect() const
{
    // Left and top are clamped before the extent is added, so the far edge stays at most 2 * Limit
    // - 1 and cannot overflow.
    const int left = std::clamp(Left, -Limit, Limit);
    const int top = std::clamp(Top, -Limit, Limit);
    // A width or height of 0 or less falls back to DefaultExtent on both axes. For example, Left 5
    // with Width 0 gives a right edge of 5 + 101 - 1 = 105.
    if (Width <= 0 || Height <= 0)
        return QRect(QPoint(left, top), QPoint(left + DefaultExtent - 1, top + DefaultExtent - 1));
    return QRect(QPoint(left, top), QPoint(left + std::min(Width, Limit) - 1, top + std::min(Height, Limit) - 1));
}

VideoOptions VideoOptions::FromObject(const TGrafika& object)
{
    VideoOptions v;
    v.X = std::clamp(object.Bounds().left(), -PositionLimit, PositionLimit);
    v.Y = std::clamp(object.Bounds().top(), -PositionLimit, PositionLimit);
    // Object values are clamped on the way in so that each fits the range its control can show.
    v.StartTime = std::clamp(object.GetStartTime(), 0, StartTimeMax);
    v.Loop = object.GetLoop();
    v.LoopToEnd = object.GetLoopToEnd();
    v.StayOnTop = object.GetStayOnTop();
    v.Opaque = object.GetOpaque();
    v.Revers = object.GetRevers();
    v.ShowFrame = std::clamp(object.GetShowFrame(), 0, FrameMax);
    v.TitleFrom = std::clamp(object.GetTitleFrom(), 0, TitleMax);
    v.MixingTime = std::clamp(object.GetMixingTime(), 0, TitleMax);
    const int last = object.GetLastFrameTime();
    // A last-frame time of -1 marks waiting for the crawl text, and the frame field then shows 0.
    // ApplyTo writes -1 back while WaitCrawlTextEnd is set.
    v.WaitCrawlTextEnd = last == -1;
    v.LastFrame = v.WaitCrawlTextEnd ? 0 : std::clamp(last, 0, FrameMax);
    return v;
}

void VideoOptions::ApplyTo(TGrafika& object) const
{
    object.SetTitleFrom(std::clamp(TitleFrom, 0, TitleMax));
    object.SetMixingTime(std::clamp(MixingTime, 0, TitleMax));
    object.SetStartTime(std::clamp(StartTime, 0, StartTimeMax));
    const QRect r = object.Bounds();
    // X and Y are clamped again because they may have been set directly after FromObject.
    const QPoint to(std::clamp(X, -PositionLimit, PositionLimit), std::clamp(Y, -PositionLimit, PositionLimit));
    object.SetBounds(r.translated(to - r.topLeft()));
    object.SetLoop(Loop);
    object.SetLoopToEnd(LoopToEnd);
    object.SetStayOnTop(StayOnTop);
    object.SetOpaque(Opaque);
    object.SetRevers(Revers);
    object.SetShowFrame(std::clamp(ShowFrame, 0, FrameMax));
    object.SetLastFrameTime(WaitCrawlTextEnd ? -1 : std::clamp(LastFrame, 0, FrameMax));
}

int VideoOptions::PreviewFrame(const QString& picked, const QString& objectFile)
{
    // FirstNumber values of 120 and 100 give frame 20. The result is negative when the picked
    // number is the lower one.
    return ombrix::SplitFrameSequenceName(picked).FirstNumber - ombrix::SplitFrameSequenceName(objectFile).FirstNumber;
}

QString ClockOffsetText(double offset)
{
    // NaN and infinities become 0, which shows as 00:00.
    if (!std::isfinite(offset))
        offset = 0;
    // fmod keeps the sign of offset, so a negative fraction is shifted into [0, 1). For example,
    // -0.25 becomes 0.75 and shows as 18:00.
    double day = std::fmod(offset, 1.0);
    if (day < 0)
        day += 1.0;
    // The 1e-6 nudge keeps a product that lands a rounding error below a whole minute on that
    // minute. The modulo turns a result of 1440 into 0.
    const int minutes = int(std::floor(day * 24 * 60 + 1e-6)) % (24 * 60);
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> ParseClockOffset(const QString& text)
{
    // Accepts one or two digits on each side, with blanks allowed around the colon. The range
    // check below then rejects values such as 24:00 or 7:75.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // For example, 18:00 gives 1080 / 1440 = 0.75.
    return (hours * 60 + minutes) / (24.0 * 60);
}

CrawlPosition CrawlPosition::FromBand(int top, int bottom)
{
    // The band height is inclusive: top 900 and bottom 979 give height 80. A bottom above the top
    // gives height 0, which BandBottom later raises to one line.
    return {std::clamp(top, 0, Limit), std::clamp(bottom - top + 1, 0, Limit)};
}

int CrawlPosition::BandTop() const
{
    // Clamped again because Top may be set directly after FromBand.
    return std::clamp(Top, 0, Limit);
}

int CrawlPosition::BandBottom() const
{
    // A band is at least one line high: a height of 0 would put the bottom above the top.
    return BandTop() + std::clamp(Height, 1, Limit) - 1;
}

QStringList KeyHelpLines(int language)
{
    // Any language value other than 1 gets the English list.
    if (language == 1)
        return {
            QStringLiteral("F1 помощь по клавишам"),
            QStringLiteral("F2 сохранить файл"),
            QStringLiteral("F3 сменить шрифт"),
            QStringLiteral("F4 загрузить файл"),
            QStringLiteral("F5 вставить картинку"),
            QStringLiteral("F6 новый файл"),
            QStringLiteral("F7 сведения о символе"),
            QStringLiteral("ALT+1 атрибут: смещённая тень"),
            QStringLiteral("ALT+2 атрибут: падающая тень"),
            QStringLiteral("ALT+3 атрибут: обводка"),
            QStringLiteral("ALT+4 атрибут: курсив"),
            QStringLiteral("ALT+A титр в эфир"),
            QStringLiteral("ALT+G снять с эфира"),
            QStringLiteral("ALT+Z перерисовать экран"),
            QStringLiteral("ALT+X выход"),
        };
    return {
        QStringLiteral("F1 shortcuts help"),
        QStringLiteral("F2 save file"),
        QStringLiteral("F3 change font"),
        QStringLiteral("F4 load file"),
        QStringLiteral("F5 insert picture"),
        QStringLiteral("F6 new file"),
        QStringLiteral("F7 symbols‘s information"),
        QStringLiteral("F8 crawl, roll start stop"),
        QStringLiteral("CTRL+X cut block"),
        QStringLiteral("CTRL+C copy block"),
        QStringLiteral("CTRL+V paste block"),
        QStringLiteral("CTRL+I italic"),
        QStringLiteral("CTRL+Y row deleting"),
        QStringLiteral("CTRL+right mouse button get pixel‘s color value"),
        QStringLiteral("CTRL+F2 file save as"),
        QStringLiteral("ALT+Z screen redraving"),
        QStringLiteral("ALT+T changing attributes of symbols"),
        QStringLiteral("ALT+[ crawl position and height"),
        QStringLiteral("ALT+A title on air"),
        QStringLiteral("ALT+R crawl on air"),
        QStringLiteral("ALT+O roll on air"),
        QStringLiteral("ALT+G off air"),
        QStringLiteral("ALT+L clock on air"),
        QStringLiteral("ALT+N row centering"),
        QStringLiteral("CTRL+ALT+N all rows is centering"),
        QStringLiteral("CTRL+ALT+T (on the Setup window)."),
        QStringLiteral("Additional Remove First Pixel function"),
        QStringLiteral("CTRL+ALT+B changing of all databases of the page."),
        QStringLiteral("ALT+1 attribute Shadow Offset"),
        QStringLiteral("ALT+2 attribute Shadow Drop"),
        QStringLiteral("ALT+3 attribute Border"),
        QStringLiteral("ALT+4 attribute Italic"),
        QStringLiteral("ALT+Space cancel show last frame and"),
        QStringLiteral("process next operation"),
        QStringLiteral("TAB cursors moving right"),
        QStringLiteral("DEL delete symbol"),
        QStringLiteral("ALT+X exit"),
    };
}

} // namespace editor
