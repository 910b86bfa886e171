/*
 * Turns a field's picture name and value into the picture drawn into its object. A name ending in
 * digits works as a pattern: NumberedName swaps those digits for a number padded to their width,
 * which drives animations (frame n since the start time), pictures chosen by the value and time
 * pictures. DrawValuePicture picks between the value's own file and the source pattern and loads
 * through LoadFieldPicture. DrawFieldPicture then shows only a share of the picture along a
 * direction, so a percentage value reads as a bar. GetCycleLength bounds an animation by the in,
 * show and out lengths.
 */
#include "page/fields/FieldPictures.h"

#include "medialib/media/TTGASource.h"
#include "medialib/pictures/PictureLoader.h"
#include "page/fields/FieldEffect.h"
#include "page/fields/FieldType.h"
#include "page/fields/TimeCodes.h"
#include "page/objects/PictureFit.h"
#include "page/text/FormatMask.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// The parts of a stored file name: folder (with its final slash), name, extension (with its dot).
struct NameParts {
    QString folder;
    QString base;
    QString extension;
};

NameParts splitName(const QString& stored)
{
    NameParts parts;
    // The later of the two separators counts; with neither, slash is -1, the folder is empty and
    // the whole string is the file. Example: "pics\a.b.tga" splits into "pics\", "a.b" and ".tga".
    const qsizetype slash = std::max(stored.lastIndexOf(u'\\'), stored.lastIndexOf(u'/'));
    parts.folder = stored.left(slash + 1);
    const QString file = stored.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    parts.base = dot < 0 ? file : file.left(dot);
    parts.extension = dot < 0 ? QString() : file.mid(dot);
    return parts;
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A run of decimal digits, nothing else; the value must fit 63 bits.
bool parseWholeNumber(const QString& text, std::int64_t& number)
{
    // A sign, a space or an empty string fails here; toLongLong then fails only when the value
    // overflows.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isAsciiDigit))
        return false;
    bool ok = false;
    number = text.toLongLong(&ok, 10);
    return ok;
}

int roundPictureEdge(double v) { return int(std::nearbyint(v)); }

} // namespace

bool FieldPictureExists(const QString& storedName)
{
    return ombrix::storedFileExists(storedName);
}

QString NumberedName(const QString& pattern, std::int64_t number)
{
    const NameParts parts = splitName(pattern);
    // Counts the base's trailing digits. Example: "logo007.png" with 12 gives "logo012.png". A
    // wider number is not cut: 1234 gives "logo1234.png". With no digits the number is appended:
    // "logo.png" with 5 gives "logo5.png".
    qsizetype digits = 0;
    while (digits < parts.base.size() && isAsciiDigit(parts.base[parts.base.size() - 1 - digits]))
        ++digits;
    return parts.folder + parts.base.left(parts.base.size() - digits)
        + QString::number(number).rightJustified(digits, u'0') + parts.extension;
}

QString NumberedPictureName(const QString& source, const QString& value, double& share)
{
    if (value.isEmpty())
        return source;
    QString cut = value;
    // The value is cut at the first '.', ' ' or '%': "12.5%" and "12 %" both become "12".
    for (QChar stop : {QChar(u'.'), QChar(u' '), QChar(u'%')}) {
        const qsizetype at = cut.indexOf(stop);
        if (at >= 0)
            cut.truncate(at);
    }
    std::int64_t number = 0;
    QString candidate;
    if (parseWholeNumber(cut, number)) {
        candidate = NumberedName(source, number);
    } else {
        const NameParts parts = splitName(source);
        // A value that is not a whole number replaces the base name and keeps the folder and
        // extension: "red" with "pics\x.png" gives "pics\red.png".
        candidate = parts.folder + cut + parts.extension;
    }
    // Only an existing file replaces the source, and only then is the share set to full.
    if (!FieldPictureExists(candidate))
        return source;
    share = 1;
    return candidate;
}

double PictureShare(const QString& value)
{
    // Example: "50%" gives 0.5, "150" gives 1 and a blank value gives 1 (all shown). Text that
    // does not parse, or parses to a non-finite value, gives 0. The decimal point comes from the
    // system locale, with '.' when it has none.
    QString text = value.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    text = text.trimmed();
    if (text.isEmpty())
        return 1;
    const QString point = QLocale::system().decimalPoint();
    double v = 0;
    if (!ombrix::parseMaskFloat(text, point.isEmpty() ? QChar(u'.') : point.front(), v) || !std::isfinite(v))
        return 0;
    return std::clamp(v / 100, 0.0, 1.0);
}

TBitmap32 PlaceFieldPicture(const TBitmap32& picture, int W, int H, int direction)
{
    TBitmap32 placed(W, H);
    int x = 0, y = 0;
    // The picture keeps its own size on the W x H canvas, anchored at the top-left, or at the
    // right edge for fdRight and the bottom for fdDown. The max keeps a larger picture at the left
    // or top.
    if (direction == fdRight)
        x = std::max(0, W - picture.Width());
    else if (direction == fdDown)
        y = std::max(0, H - picture.Height());
    // The draw mode is set on copy because picture is const; Opaque carries its alpha across.
    TBitmap32 copy = picture;
    copy.SetDrawMode(DrawMode::Opaque);
    placed.Draw(x, y, copy);
    return placed;
}

void DrawFieldPicture(TBitmap32& target, TBitmap32& picture, int fit, int direction, double share)
{
    if (target.Empty() || picture.Empty())
        return;
    const int W = target.Width(), H = target.Height();
    // A non-finite share counts as 0.
    const double q = std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0);
    // The picture's own pixels, alpha included: the object was cleared for it.
    picture.SetDrawMode(DrawMode::Opaque);
    if (fit == pfStretch) {
        // The picture is squeezed into the share. Example: W 200, q 0.25: fdLeft draws into the
        // right 50 columns, fdRight into the left 50. A share of 0 leaves the area empty and draws
        // nothing.
        QRect area(0, 0, W, H);
        switch (direction) {
        case fdLeft: area.setLeft(W - roundPictureEdge(W * q)); break;
        case fdRight: area.setWidth(roundPictureEdge(W * q)); break;
        case fdUp: area.setTop(H - roundPictureEdge(H * q)); break;
        case fdDown: area.setHeight(roundPictureEdge(H * q)); break;
        default: break;
        }
        if (!area.isEmpty()) {
            picture.SetResampler(ResamplerKind::Linear);
            target.Draw(area, picture.BoundsRect(), picture);
        }
        return;
    }
    DrawPictureFit(target, picture, fit);
    // What lies beyond the share is cleared, so the picture reads as a bar.
    switch (direction) {
    case fdLeft: target.FillRectS(0, 0, roundPictureEdge((1 - q) * W), H, 0); break;
    case fdRight: target.FillRectS(roundPictureEdge(W * q), 0, W, H, 0); break;
    case fdUp: target.FillRectS(0, 0, W, roundPictureEdge((1 - q) * H), 0); break;
    case fdDown: target.FillRectS(0, roundPictureEdge(H * q), W, H, 0); break;
    default: break;
    }
}


std::int64_t FieldType::GetCycleLength() const
{
    // "Wait" holds the value for ever: a cycle without end has no length.
    if (ShowTime < 0 || ShowTime == Wait)
        return -1;
    const QSize size = ObjectSize();
    const int W = size.width(), H = size.height();
    // Example: "Mixing" at 25, show time 100, "Off": 25 + 100 + 0 = 125 frames. The typed length
    // matters only for "TeleType".
    return EffectDuration(InEffect, InSpeed, W, H, TypedLength()) + ShowTime
        + EffectDuration(OutEffect, OutSpeed, W, H, TypedLength());
}

bool FieldType::PictureNarrow() const
{
    // With no owner, the text box's own flag decides.
    return owner_ ? owner_->FieldAnamorphic() : textBox_->Narrow();
}

TBitmap32 FieldType::LoadFieldPicture(const QString& name)
{
    const bool narrow = PictureNarrow();
    // For the designer the plain image is loaded; on air the picture is loaded with its matte and
    // a failure is logged.
    if (owner_ && owner_->FieldEditMarks())
        return LoadImageToBitmap32(name, narrow);
    TBitmap32 picture;
    if (LoadPictureWithMatte(-1, -1, name, narrow, picture))
        return picture;
    // An animation asks for its pictures on every frame: the file is named once.
    if (notLoaded_ != name) {
        notLoaded_ = name;
        LogPictureNotLoaded(name);
    }
    return {};
}

void FieldType::DrawValuePicture(TBitmap32& object)
{
    // An object with no bitmap (beyond the cap) loads nothing it could not show.
    if (object.Empty())
        return;
    const QString value = ombrix::storedToUnicode(PictureValue);
    const QString source = ombrix::storedToUnicode(PictureSource);
    // The value's own file wins over the source pattern.
    const bool valueFile = FieldPictureExists(value);
    if (!valueFile && !FieldPictureExists(source))
        return;
    const int W = object.Width(), H = object.Height();
    const bool narrow = PictureNarrow();
    TBitmap32 picture;
    double share = 0;
    if (valueFile) {
        share = 1;
        if (!EffectActive) {
            picture = LoadFieldPicture(value);
        } else {
            // An animation: frame n of the numbered pictures since the start time.
            const std::int64_t n = std::int64_t(FrameCount) - StartTime;
            if (n < 0)
                return;
            const std::int64_t length = GetCycleLength();
            if (length >= 0 && n > length) {
                if (owner_)
                    owner_->SetFieldVisible(TextVisible != 0);
                return;
            }
            const QString frame = NumberedName(value, n);
            // A missing frame falls back to the value's own picture.
            picture = LoadFieldPicture(FieldPictureExists(frame) ? frame : value);
            if (owner_)
                owner_->SetFieldVisible(true);
        }
    } else {
        const QString name = NumberedPictureName(source, value, share);
        // The TGA/PNG loader is tried first. With pfNone the picture is placed on the canvas by
        // direction before it is drawn.
        if (!TTGASource::LoadTgaPngPicture(name, picture, narrow))
            picture = LoadFieldPicture(name);
        if (PictureFit == pfNone)
            picture = PlaceFieldPicture(picture, W, H, Direction);
    }
    if (picture.Empty())
        return;
    // The share is still below 1 only when the source was used and no picture replaced it; the
    // value is then read as a percentage.
    if (share < 1)
        share = PictureShare(value);
    DrawFieldPicture(object, picture, PictureFit, Direction, share);
}

bool FieldType::TimePicture(TBitmap32& target, double time)
{
    if (target.Empty())
        return false;
    const TTimeParts t = SplitDays(time);
    // The uppercased Source's time tokens are filled with the time's parts and FrameCount and
    // evaluated to a number. A failed or negative result returns false and leaves target as it
    // was.
    const QString filled = FillTimeTokens(ombrix::storedToUnicode(Source).trimmed().toUpper(), t.Hour, t.Minute,
        FrameCount, t.Millisecond, t.Second);
    std::int32_t number = 0;
    if (!EvalTimeExpression(filled, number) || number < 0)
        return false;
    if (PictureSequence)
        return PictureSequence->GetFrameAt(&target, number) >= 0;
    // The name comes from the stored pattern every time: rewriting the pattern would save a
    // changed page and let the padding drift with the digits of the last number shown.
    const QString name = NumberedName(ombrix::storedToUnicode(PictureSource), number);
    if (!FieldPictureExists(name))
        return false;
    target.Clear(0);
    TBitmap32 picture = LoadFieldPicture(name);
    picture.SetDrawMode(DrawMode::Opaque);
    target.Draw(0, 0, picture);
    return true;
}
