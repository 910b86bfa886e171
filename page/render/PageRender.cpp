#include "page/render/PageRender.h"

#include "medialib/pictures/BitmapFills.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/WideStrings.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/objects/PictureFit.h"
#include "page/objects/TClock.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/objects/TVideo.h"
#include "platform/system/AnsiText.h"
#include "platform/system/WindowsPath.h"
#include "platform/system/StoredText.h"

#include <QPainter>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Stipple of the video object's edit frame: 4 coloured pixels, then 7 left as they are.
constexpr Color32 VideoFrameColour = 0xFF00A8ECu;
constexpr int VideoFrameDash = 4;
constexpr int VideoFramePeriod = 11;

// Rounds halves to even, as every page coordinate is rounded.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// Time of day as a fraction of a day, the clock's time base.
double nowAsDays()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
}

void drawStippledFrame(TBitmap32& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0)
        return;
    // Walk the border clockwise so the dashes run on around the corners.
    int step = 0;
    auto plot = [&](int x, int y) {
        if (step % VideoFramePeriod < VideoFrameDash)
            bitmap.SetPixel(x, y, VideoFrameColour);
        ++step;
    };
    for (int x = 0; x < w; ++x)
        plot(x, 0);
    for (int y = 1; y < h; ++y)
        plot(w - 1, y);
    if (h > 1)
        for (int x = w - 2; x >= 0; --x)
            plot(x, h - 1);
    if (w > 1)
        for (int y = h - 2; y >= 1; --y)
            plot(0, y);
}

// The mark that tells a video object from a picture in the editor: a small film frame.
void drawVideoMark(TBitmap32& bitmap)
{
    if (bitmap.Empty())
        return;
    TBitmap32 mark(24, 16);
    mark.Clear(0xFF202020u);
    mark.FrameRectS(0, 0, 24, 16, VideoFrameColour);
    for (int x = 2; x < 22; x += 4) {
        mark.FillRectS(x, 2, x + 2, 4, 0xFFFFFFFFu);
        mark.FillRectS(x, 12, x + 2, 14, 0xFFFFFFFFu);
    }
    mark.FillRectS(4, 6, 20, 10, VideoFrameColour);
    mark.SetDrawMode(DrawMode::Opaque);
    bitmap.Draw(0, 0, mark);
}

bool colourEqual(const TColor32& a, const TColor32& b)
{
    return a.GetColor32() == b.GetColor32();
}

// Colour (alpha 0) that the face's anti-aliased edge fades towards where no cell background is
// drawn; 0 for no fill.
bool edgeFill(const TNewFontDialog& style, Color32& colour)
{
    const TAtributai a = style.Attributes();
    const TColor32* c = nullptr;
    if (a.testFlag(TAtributas::Border)) {
        if (colourEqual(style.ColorBorder(), style.ColorBorderB()))
            c = &style.ColorBorder();
    } else if (a & (TAtributas::Shadow | TAtributas::Block)) {
        if (colourEqual(style.ColorShadow(), style.ColorShadowB()))
            c = &style.ColorShadow();
    } else if (colourEqual(style.ColorForegroundT(), style.ColorForegroundB())) {
        c = &style.ColorForegroundT();
    }
    if (!c)
        return false;
    colour = c->GetColor32() & 0x00FFFFFFu;
    return true;
}

bool printable(const TRaide* letter)
{
    return letter && !letter->IsLineEnd() && letter->Char > 30;
}

void blendRect(TBitmap32& Dst, const QRect& Rect, const TBitmap32& Src, DrawMode Mode, int SrcRow, int SrcColumn,
    bool merge)
{
    if (Dst.Empty() || Src.Empty())
        return;
    if (Mode == DrawMode::Blend && Src.MasterAlpha() == 0)
        return;
    if (Mode != DrawMode::Opaque && Mode != DrawMode::Blend)
        return;
    // Clip to the destination, then to the source, moving the source origin along.
    int left = Rect.left(), top = Rect.top(), right = Rect.right(), bottom = Rect.bottom();
    int srcX = SrcColumn, srcY = SrcRow;
    auto clipStart = [](int& start, int& srcStart, int limit) {
        if (start < limit) {
            srcStart += limit - start;
            start = limit;
        }
    };
    clipStart(left, srcX, 0);
    clipStart(top, srcY, 0);
    right = std::min(right, Dst.Width() - 1);
    bottom = std::min(bottom, Dst.Height() - 1);
    if (srcX < 0) {
        left -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        top -= srcY;
        srcY = 0;
    }
    right = std::min(right, left + (Src.Width() - 1 - srcX));
    bottom = std::min(bottom, top + (Src.Height() - 1 - srcY));
    const int count = right - left + 1;
    if (count <= 0 || bottom < top)
        return;

    const std::uint8_t master = Src.MasterAlpha();
    for (int i = 0; top + i <= bottom; ++i) {
        const Color32* s = Src.ScanLine(srcY + i) + srcX;
        Color32* d = Dst.ScanLine(top + i) + left;
        if (Mode == DrawMode::Opaque)
            std::copy(s, s + count, d);
        else if (merge && master < 255)
            MergeLineEx(s, d, count, master);
        else if (merge)
            MergeLine(s, d, count);
        else if (master < 255)
            BlendLineEx(s, d, count, master);
        else
            BlendLine(s, d, count);
    }
}

} // namespace

void BlendRect(TBitmap32& Dst, const QRect& Rect, const TBitmap32& Src, DrawMode Mode, int SrcRow, int SrcColumn)
{
    blendRect(Dst, Rect, Src, Mode, SrcRow, SrcColumn, Src.CombineMode() == CombineMode::Merge);
}

void PaintPictureObject(TGrafika& Object)
{
    TBitmap32& bitmap = Object.Bitmap();
    const QString name = ombrix::storedToUnicode(Object.FileName);
    TBitmap32 picture;
    TGrafika::PictureFailureState& failure = Object.PictureFailure;
    if (LoadPictureWithMatte(-1, -1, name, Object.GetAnamorphic(), picture)) {
        failure = {};
        bitmap.Clear(0);
        // The picture is copied with its own alpha, so the object keeps the picture's transparency.
        picture.SetDrawMode(DrawMode::Opaque);
        DrawPictureFit(bitmap, picture, Object.GetPictureFit());
        return;
    }
    if (Object.EditMarks) {
        // The designer sees why the box is empty: the failure picture, naming the file, over the
        // whole box. The next paint without marks is another take and logs the file again.
        failure.Logged.clear();
        if (bitmap.Empty())
            return;
        TBitmap32 shown;
        DrawImageLoadFailure(bitmap.Height(), bitmap.Width(), shown, name);
        bitmap.Clear(0);
        shown.SetDrawMode(DrawMode::Opaque);
        bitmap.Draw(0, 0, shown);
        failure.Shown = true;
        return;
    }
    // On air the failure picture never shows: the editor's is cleared away, anything else the
    // bitmap holds is left as it was.
    if (failure.Shown) {
        bitmap.Clear(0);
        failure.Shown = false;
    }
    if (failure.Logged != Object.FileName) {
        failure.Logged = Object.FileName;
        LogPictureNotLoaded(name);
    }
}

void PaintVideoObject(TGrafika& Object)
{
    const bool marks = Object.EditMarks != 0;
    const int frame = (marks || Object.PreviewMode) ? Object.GetShowFrame() : 0;
    TBitmap32& bitmap = Object.Bitmap();
    {
        TVideo video(Object.FileName, Object.GetAnamorphic(), frame);
        if (const TBitmap32* picture = video.GetBitmap()) {
            TBitmap32 copy = *picture;
            copy.SetDrawMode(DrawMode::Opaque);
            bitmap.Draw(0, 0, copy);
        }
    }
    if (marks) {
        drawStippledFrame(bitmap);
        drawVideoMark(bitmap);
    }
}

void PaintFieldObject(TGrafika& Object)
{
    FieldType* field = Object.Field();
    if (!field) {
        Object.Bitmap().Clear(0);
        return;
    }
    field->UpdateNow();
    // Outside a value cycle this leaves the refreshed picture as it is.
    field->RenderEffectFrame(false);
    // The lines belong to this paint's layout; kept, a chat field's would pile up paint after
    // paint and the next layout would start from a stale list.
    field->RollLines.clear();
    if (Object.EditMarks)
        field->DrawEditMarks();
}

void PaintLegacyRectangle(TGrafika& Object)
{
    TBitmap32& bitmap = Object.Bitmap();
    bitmap.Clear(0);
    FillBitmap32GradientAngle(&bitmap, Color32(std::uint32_t(Object.Param1)), Color32(std::uint32_t(Object.Param2)),
        Object.GetHorizontalGradient() ? 0.0f : 90.0f);
}

void TGrafika::DrawClockTo(TBitmap32& bitmap) const
{
    if (!clock_ || bitmap.Empty())
        return;
    // The clock is stretched onto the whole bitmap as it is onto its object, so a thumbnail shows
    // the whole face rather than the corner of a full-size one.
    TClock scaled;
    scaled.Assign(*clock_);
    scaled.CentreX = bitmap.Width() / 2;
    scaled.CentreY = bitmap.Height() / 2;
    scaled.DrawFaceOnBitmap(0, 0, &bitmap);
    double hour = 0, minute = 0, second = 0;
    scaled.HandAngles(nowAsDays(), hour, minute, second);
    scaled.DrawHandsOnBitmap(0, 0, &bitmap, second, minute, hour);
}

bool TTitle::IsRectOnScreen(const QRect& Rect) const
{
    return !(OutputHeight() + rollOffset_ < Rect.top() || Rect.bottom() < rollOffset_
        || OutputWidth() + crawlOffset_ < Rect.left() || Rect.right() < crawlOffset_);
}

bool TTitle::IsObjectOnScreen(const TGrafika* Object) const
{
    if (!Object)
        return false;
    const QRect& r = Object->Bounds();
    return OutputHeight() >= r.top() && r.bottom() >= 0 && OutputWidth() >= r.left() && r.right() >= 0;
}

void TTitle::Render(bool DrawClocks, bool EditMarks, bool DrawFields, bool DrawVideos, bool PreviewFrames)
{
    VideoLayer->Visible = EditMarks;

    TBitmap32& screen = ScreenLayer->Bitmap();
    screen.Clear(0);
    FillBitmap32Gradient(&screen, TopFonas, BottomFonas);

    const QList<TGrafika*> objects = Objects();
    for (TGrafika* object : objects) {
        if (!IsObjectOnScreen(object))
            continue;
        object->EditMarks = EditMarks ? 1 : 0;
        object->PreviewMode = PreviewFrames ? 1 : 0;
        bool paint = true;
        switch (object->Painter()) {
        case TGrafikaPainter::None: paint = false; break;
        case TGrafikaPainter::Video: paint = DrawVideos; break;
        case TGrafikaPainter::ClockFace: paint = DrawClocks; break;
        case TGrafikaPainter::DataField: paint = DrawFields; break;
        default: break;
        }
        if (paint)
            object->Repaint();
        else
            object->Bitmap().Clear(0);
    }

    if (TextLayer) {
        TNewFontDialog style;
        style.AssignStyle(FontDialog);
        TBitmap32& text = TextLayer->Bitmap();
        TBitmap32& faces = RaidesLayer->Bitmap();
        text.Clear(0);
        faces.Clear(0);
        const bool narrow = IsOutputSD16x9();
        const QPoint origin(crawlOffset_, rollOffset_);
        // Three passes so no letter's shadow or border covers a neighbour's face.
        for (int pass = 1; pass <= 3; ++pass) {
            for (TRaide* letter = FirstChar; letter; letter = letter->Next) {
                if (!printable(letter) || !IsRectOnScreen(letter->Rect))
                    continue;
                try {
                    if (letter->Attributes)
                        style.LoadFromBytes(*letter->Attributes);
                    const QChar ch(letter->Char);
                    if (pass == 1) {
                        const bool opaqueBack = style.ColorBackgroundT().Alpha() != 0
                            || style.ColorBackgroundB().Alpha() != 0;
                        Color32 fill = 0;
                        if (opaqueBack || letter->Selected)
                            DrawCharBackground(letter->Rect, text, style, origin, letter->Selected != 0);
                        else if (edgeFill(style, fill))
                            FillBitmap32Rect(faces, letter->Rect.translated(-origin), fill);
                    } else if (pass == 2) {
                        DrawCharShadow(letter->Rect, ch, text, narrow, origin, style);
                    } else {
                        DrawCharBorder(letter->Rect, ch, text, narrow, origin, style);
                        DrawCharForeground(letter->Rect, ch, faces, narrow, origin, style);
                    }
                } catch (const std::exception&) {
                    // One letter that cannot be drawn must not cost the rest of the page.
                }
            }
        }
        ClearTransparentPixels(faces);
    }

    if (DrawClocks && TextLayer) {
        const double now = nowAsDays();
        for (TGrafika* object : objects) {
            TClock* clock = object->Kind() == gkClock ? object->Clock() : nullptr;
            if (!clock)
                continue;
            double hour = 0, minute = 0, second = 0;
            clock->HandAngles(now, hour, minute, second);
            clock->DrawHandsOnBitmap(object->Bounds().left(), object->Bounds().top(), &TextLayer->Bitmap(), second,
                minute, hour);
        }
    }
}

void TTitle::ShowChar()
{
    TRaide* letter = CurrentChar ? CurrentChar->Prev : nullptr;
    if (!letter || !TextLayer)
        return;
    TNewFontDialog style;
    style.AssignStyle(FontDialog);
    const bool narrow = IsOutputSD16x9();
    const QPoint origin(crawlOffset_, rollOffset_);
    TBitmap32& text = TextLayer->Bitmap();
    TBitmap32& faces = RaidesLayer->Bitmap();
    const QChar ch(letter->Char);
    try {
        DrawCharBackground(letter->Rect, text, style, origin, false);
        DrawCharShadow(letter->Rect, ch, text, narrow, origin, style);
        DrawCharBorder(letter->Rect, ch, text, narrow, origin, style);
        // The face of the letter before may reach into the new cell: draw it again over it.
        if (TRaide* before = letter->Prev; printable(before)) {
            if (before->Attributes)
                style.LoadFromBytes(*before->Attributes);
            DrawCharForeground(before->Rect, QChar(before->Char), faces, narrow, origin, style);
        }
        if (printable(letter)) {
            if (letter->Attributes)
                style.LoadFromBytes(*letter->Attributes);
            DrawCharForeground(letter->Rect, ch, faces, narrow, origin, style);
        }
    } catch (const std::exception&) {
        // The page stays as it was drawn; the next full render repairs it.
    }
}

void TTitle::ComposeRect(const QRect& Rect, TBitmap32& Bitmap)
{
    Bitmap.Clear(0);
    const TLayerCollection& layers = Image32->Layers;
    for (int i = 0; i < layers.Count(); ++i) {
        TBitmapLayer* layer = layers.Items(i);
        if (!layer || !layer->Visible)
            continue;
        const TBitmap32& bitmap = layer->Bitmap();
        if (bitmap.Empty())
            continue;
        // A box the editor filled with the failure picture stays empty on air.
        if (const auto* object = dynamic_cast<const TGrafika*>(layer); object && object->PictureFailure.Shown)
            continue;
        const int left = roundEven(layer->Location.left());
        const int top = roundEven(layer->Location.top());
        const QRect area(QPoint(left, top), QPoint(roundEven(layer->Location.left() + bitmap.Width() - 1),
                                                   roundEven(layer->Location.top() + bitmap.Height() - 1)));
        const QRect meet = area.intersected(Rect);
        if (meet.isEmpty())
            continue;
        // The frame starts transparent: the line blend would multiply every layer's alpha by
        // itself there (a 50 % box would go to air at 25 %), while "over" keeps the designed
        // alpha and, over an opaque pixel, gives the line blend's colour and stays opaque.
        blendRect(Bitmap, meet, bitmap, bitmap.DrawMode(), meet.top() - top, meet.left() - left, true);
    }
}

void TTitle::ComposeToBitmap(TBitmap32& Bitmap)
{
    ComposePageForAir(*this, Bitmap);
}

void ComposePageForAir(TTitle& Page, TBitmap32& Frame)
{
    Frame.SetSize(OutputWidth(), OutputHeight());
    Page.ComposeRect(Frame.BoundsRect(), Frame);
}

void TTitle::PaintImageToBitmap(TBitmap32& Bitmap)
{
    Bitmap.SetSize(OutputWidth(), OutputHeight());
    Image32->PaintTo(Bitmap);
}
